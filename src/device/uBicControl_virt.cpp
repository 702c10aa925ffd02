/*
 * Simulates an ergometer with no port: the set-point is copied straight to the reported power, and
 * the speed is drawn from a normal distribution.
 */
#include "uBicControl_virt.h"

namespace kv {

TBicControl_virt::TBicControl_virt(const std::string& portName)
    : TBaseBicControl(portName), FRandom(std::random_device{}()) {}

bool TBicControl_virt::GetIsConnected() { return GetDstPower() != 0; }

int TBicControl_virt::GetSpeed() {
  int speed;
  {
    // The generator and distribution carry state, so concurrent callers must take turns.
    std::lock_guard lock(FRandomLock);
    speed = static_cast<int>(FSpeed(FRandom));
  }
  WriteLowBicStat(GetDstPower(), speed);
  return speed;
}

void TBicControl_virt::SetSrcPower(int value) {
  TBaseBicControl::SetSrcPower(value);
  SetDstPower(value);
  WriteLowBicStat(GetDstPower(), TBaseBicControl::GetSpeed());
}

}  // namespace kv
