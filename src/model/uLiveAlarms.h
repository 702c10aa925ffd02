#pragma once
// The live window's timed rules, apart from the window: the blood-pressure prompt near the end of
// every stage (and in every minute of pause or rest), and the automatic recovery when the heart
// rate stays above the threshold while the load runs.
#include <cstdint>
#include <optional>

#include "uProgrammObj.h"

namespace kv {

// The prompt: 0 armed, 1 wanted (until a pressure is entered), 2 entered (re-armed at the start of
// the next stage, or in the last 3 s of a minute of pause or rest).
class TBPPrompt {
 public:
  static constexpr int32_t kFromMs = 15000, kToMs = 45000, kRearmMs = 3000;

  // One refresh with the stage's elapsed time and duration; true when the prompt starts now (the
  // window then plays the next-stage signal). Only a running, paused or resting program prompts.
  bool Update(TProgramState state, int32_t elapsedMs, int32_t durationMs);
  void Entered() { FState = 2; }
  bool Wanted() const { return FState == 1; }
  uint8_t State() const { return FState; }

 private:
  uint8_t FState = 0;
};

// The stage the pressure prompt follows: elapsed and duration. A stochastic load changes its power
// every 30 s, which is no stage for a measurement: it is prompted per 3-minute period of the load
// (the period its records are saved at), the last one as long as the load has left.
struct TBPStageTimes {
  int32_t ElapsedMs = 0, DurationMs = 0;
};
TBPStageTimes BPStageTimes(const TProgrammObj& program);

// The recovery started by a heart rate above the threshold: after it has stayed there for more than
// 3 s while the load runs, Update says once that the program should go to recovery (pause). An
// interruption of the alarm, or a program that is not running, starts the 3 s again.
class TAlarmRecovery {
 public:
  static constexpr int64_t kHoldMs = 3000;

  // nowMs: a monotonic clock. enabled: the setting that allows it, in a stress test.
  bool Update(bool alarm, bool enabled, TProgramState state, int64_t nowMs);
  bool Pending() const { return FSince.has_value(); }

 private:
  std::optional<int64_t> FSince;
};

}  // namespace kv
