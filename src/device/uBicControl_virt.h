#pragma once
// An ergometer without a device, for examinations run without one: it is always connected, takes
// every set-point at once and reports a rider pedalling about 60 revolutions per minute.
#include <mutex>
#include <random>
#include <string>

#include "uBaseBicControl.h"

namespace kv {

class TBicControl_virt : public TBaseBicControl {
 public:
  // Opens no port.
  explicit TBicControl_virt(const std::string& portName);

  // True while DstPower is not 0, which is always (it is at least 25).
  bool GetIsConnected() override;
  // The integer part of a normally distributed value, mean 60, deviation 5.
  int GetSpeed() override;
  // The set-point is also the reported power.
  void SetSrcPower(int value) override;

 private:
  std::mutex FRandomLock;
  std::mt19937 FRandom;
  std::normal_distribution<double> FSpeed{60.0, 5.0};
};

}  // namespace kv
