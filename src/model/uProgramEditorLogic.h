#pragma once
// The rules of the stress program editor that need no window: the couplings of the fields, the
// values of an added stage, the programs built from the standard and stochastic fields, and the
// choice of the program a test will run.
#include <string>

#include "StressProgramModel.h"

namespace kv {

class TProgramEditorLogic {
 public:
  // A stage power typed or chosen by the operator.
  static constexpr int kMinStagePower = 0, kMaxStagePower = 400;
  // A stage power continued from the last increment.
  static constexpr int kMinAddedPower = 25, kMaxAddedPower = 400;

  // Warm-up and cool-down power for a standard load: 25 W below 50 W, else half the load.
  static int WarmUpForLoad(int load);
  // The maximal stochastic power after the mean changed: raised to the mean when below it.
  static int StochasticMaxForMean(int mean, int max);
  // The stage added at index at (0..stage count) of a program: 50 W 180 s at the front; else the
  // duration of the stage before it and its power, or from the third stage on the last increment
  // continued (kept within kMinAddedPower..kMaxAddedPower).
  static TStressProgramStep NewStageAt(const TStressProgram& program, int at);
  static int ClampStagePower(int watts);

  // Programs of the standard page (powers in W, times in minutes) and of the stochastic page,
  // with their automatic names.
  static TStressProgram BuildStandard(const int powers[3], const int minutes[3]);
  static TStressProgram BuildStochastic(int mean, int max, int minutes);

  // The list index of the live program equal to candidate; when none, candidate is appended.
  static int Choose(TStressProgramModel& model, const TStressProgram& candidate);
};

}  // namespace kv
