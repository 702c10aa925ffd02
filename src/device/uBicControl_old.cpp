#include "uBicControl_old.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kv {
namespace {

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TBicControl_old::TBicControl_old(const std::string& portName) : TBaseBicControl(portName) {
  ResetReader();
  OpenDevice();
  if (!IsOpened()) return;
  PurgeRx();
  StartReader("TBicControl_old thread");
  SleepMs(kSettleMs);
}

TBicControl_old::~TBicControl_old() { StopReader(); }

void TBicControl_old::ResetReader() {
  FFramePos = 0;
  FInFrame = false;
  FMisses = 0;
  FDesiredPower = GetSrcPower();
  FAwaitSteps = false;
}

void TBicControl_old::StartReader(const char* name) {
  StopReader();
  ResetReader();
  FReaderThread = std::make_unique<TBkThread>(name, nullptr, [this] { ReaderTick(); }, nullptr, true);
  FReaderThread->SetPriority(TThreadPriority::TimeCritical);
  FReaderThread->Resume();
}

void TBicControl_old::StopReader() { FReaderThread.reset(); }

TBicControl_old::TReaderAction TBicControl_old::ReaderStep(const uint8_t* byte) {
  TReaderAction action;
  if (!byte) {
    if (GetIsConnected()) {
      if (FMisses < kMaxMisses) {
        ++FMisses;
      } else {
        SetIsConnected(false);
      }
    }
    return action;
  }
  const uint8_t b = *byte;
  if (IsStartByte(b)) {
    SetIsConnected(true);
    FFramePos = 0;
    FInFrame = true;
    FMisses = 0;
    FDesiredPower = GetSrcPower();
  }
  // Bytes outside a frame (before the first start byte, noise after a frame) are no frame's bytes.
  if (!FInFrame) return action;
  FFrame[FFramePos] = b;
  // The steps go by the load this frame reports (its byte 2 is in by now). Steps sent during one
  // frame show in the load of a later one, so the frame right after a burst is not judged:
  // judging it would send the same steps again and swing the load past the set-point.
  if (FFramePos == kStepFrameIndex) {
    const int load = DevToLogical(FFrame[2]) * kPowerStep;
    if (FAwaitSteps) {
      FAwaitSteps = false;
    } else if (FDesiredPower != load) {
      const int diff = FDesiredPower - load;
      action.stepCount = diff / kPowerStep < 0 ? -(diff / kPowerStep) : diff / kPowerStep;
      action.stepByte = diff > 0 ? kStepUp : kStepDown;
      FAwaitSteps = action.stepCount > 0;
    }
  }
  if (++FFramePos < kFrameSize) return action;
  FFramePos = 0;
  FInFrame = false;
  SetDstPower(DevToLogical(FFrame[2]) * kPowerStep);
  SetSpeed(DevToLogical(FFrame[4]) * 100 + DevToLogical(FFrame[3]));
  WriteLowBicStat(GetDstPower(), TBaseBicControl::GetSpeed());
  action.frameDone = true;
  return action;
}

void TBicControl_old::ReaderTick() {
  uint8_t b = 0;
  const bool got = ReadPort(&b, 1) == 1;
  Statistics().IncReaded(1, got ? 1 : 0);
  const TReaderAction action = ReaderStep(got ? &b : nullptr);
  if (action.stepCount > 0) {
    const std::vector<uint8_t> steps(static_cast<size_t>(action.stepCount), action.stepByte);
    Statistics().IncWrited(action.stepCount, WritePort(steps.data(), action.stepCount));
  }
  // Between the bytes of a frame the thread only yields (the worker loop does that after each pass).
  if (!got || action.frameDone) SleepMs(1);
}

void TBicControl_old::TestCallback() {
  StopReader();
  const bool wasOpen = IsOpened();
  if (!wasOpen) OpenDevice();
  if (!IsOpened()) throw EBicControl(BicOpenFailedText(GetPortName()));
  PurgeRx();
  StartReader("TBicControl_old Test connect thread");
  SleepMs(kSettleMs);
  if (!GetIsConnected()) {
    // No reader may outlive the port it reads: a port this test opened is closed with its reader.
    if (!wasOpen) {
      StopReader();
      CloseDevice();
    }
    throw EBicControl(BicNoAnswerText(GetPortName()));
  }
}

}  // namespace kv
