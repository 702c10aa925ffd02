/*
 * Pure helpers behind the stress program editor: the couplings of power fields, the defaults of an
 * inserted stage, building standard and stochastic programs from page fields, and finding or
 * appending the chosen program in the model.
 */
#include "uProgramEditorLogic.h"

#include <algorithm>

namespace kv {

// Integer halving: 75 W gives 37, while 49 W gives 25.
int TProgramEditorLogic::WarmUpForLoad(int load) { return load < 50 ? 25 : load / 2; }

int TProgramEditorLogic::StochasticMaxForMean(int mean, int max) { return max < mean ? mean : max; }

int TProgramEditorLogic::ClampStagePower(int watts) { return std::clamp(watts, kMinStagePower, kMaxStagePower); }

TStressProgramStep TProgramEditorLogic::NewStageAt(const TStressProgram& program, int at) {
  TStressProgramStep s;
  const auto& st = program.Steps;
  // An index past the end appends after the last stage; a negative index inserts at the front.
  at = std::clamp(at, 0, static_cast<int>(st.size()));
  if (at == 0) {
    s.Power = 50;
    s.Time = 180;
    return s;
  }
  const TStressProgramStep& prev = st[static_cast<size_t>(at - 1)];
  s.Time = prev.Time;
  s.Power = prev.Power;
  if (at >= 2) {
    // Linear extrapolation of the last two stages: 50 W then 75 W gives 100 W; 300 then 400 would
    // give 500 and is cut to 400.
    const int next = 2 * prev.Power - st[static_cast<size_t>(at - 2)].Power;
    s.Power = std::clamp(next, kMinAddedPower, kMaxAddedPower);
  }
  return s;
}

TStressProgram TProgramEditorLogic::BuildStandard(const int powers[3], const int minutes[3]) {
  // Steps[0..2] are indexed directly, so the standard template from NewProgram must carry at least
  // three steps; minutes become seconds.
  TStressProgram p = TStressProgramModel::NewProgram(pkStandard, nullptr);
  p.ID = 0;
  for (size_t i = 0; i < 3; ++i) {
    p.Steps[i].Power = powers[i];
    p.Steps[i].Time = minutes[i] * 60;
  }
  p.Name = TStressProgramModel::BuildAutoProgName(p);
  return p;
}

TStressProgram TProgramEditorLogic::BuildStochastic(int mean, int max, int minutes) {
  TStressProgram p = TStressProgramModel::NewProgram(pkStochastic, nullptr);
  p.ID = 0;
  p.Steps[0].Power = mean;
  p.Steps[0].Time = minutes * 60;
  // The second step carries only the maximal power; its time is left as NewProgram made it.
  p.Steps[1].Power = max;
  p.Name = TStressProgramModel::BuildAutoProgName(p);
  return p;
}

int TProgramEditorLogic::Choose(TStressProgramModel& model, const TStressProgram& candidate) {
  int index = -1;
  // On a match IsProgramExists fills index; otherwise the appended candidate is the last entry.
  if (model.IsProgramExists(candidate, index)) return index;
  model.Append(candidate);
  return model.Count() - 1;
}

}  // namespace kv
