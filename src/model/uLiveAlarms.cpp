/*
 * Each live refresh passes the program's state and times to the pressure prompt and the recovery
 * timer, which keep their state between calls. BPStageTimes chooses which stage the prompt
 * follows.
 */
#include "uLiveAlarms.h"

#include <algorithm>

namespace kv {

bool TBPPrompt::Update(TProgramState state, int32_t elapsedMs, int32_t durationMs) {
  if (state != psRunning && state != psPause && state != psRest) return false;
  const bool rest = state == psPause || state == psRest;
  // During pause or rest, t is the time within the current minute; while running, it is the time
  // left in the stage. For example, 40 s left gives 40000, which lies within 15000..45000 and
  // prompts.
  const int32_t t = rest ? elapsedMs % 60000 : durationMs - elapsedMs;
  const int32_t duration = rest ? 60000 : durationMs;
  if (FState == 0 && t >= kFromMs && t <= kToMs) {
    FState = 1;
    return true;
  }
  // An entered prompt re-arms only in the last kRearmMs of the stage or minute.
  if (FState == 2 && t > duration - kRearmMs && t <= duration) FState = 0;
  return false;
}

TBPStageTimes BPStageTimes(const TProgrammObj& program) {
  const TStressProgram& p = program.GetStressProgram();
  if (program.State() == psRunning && p.Kind == pkStochastic && !p.Steps.empty()) {
    const int32_t load = p.Steps[0].Time * 1000;
    const int32_t period = TProgrammObj::kSaveEveryMs;
    const int32_t elapsed = program.LoadTime() % period;
    const int32_t start = program.LoadTime() - elapsed;
    return {elapsed, std::clamp(load - start, 1, period)};
  }
  return {program.GetLostStepTime(), program.GetCurrentStepTime()};
}

bool TAlarmRecovery::Update(bool alarm, bool enabled, TProgramState state, int64_t nowMs) {
  if (!alarm || !enabled || state != psRunning) {
    FSince.reset();
    return false;
  }
  if (!FSince) {
    FSince = nowMs;
    return false;
  }
  // The alarm must last strictly more than kHoldMs. Resetting FSince makes the next true require a
  // fresh hold.
  if (nowMs - *FSince > kHoldMs) {
    FSince.reset();
    return true;
  }
  return false;
}

}  // namespace kv
