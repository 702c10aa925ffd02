/*
 * Bounds the power the operator edits during a test, and lists a program's stages as display
 * lines.
 */
#include "uPowerEntry.h"

#include <algorithm>

#include "kv_format.h"
#include "kv_utils.h"

namespace kv {

int ClampEditPower(int watts) { return std::clamp(watts, kEditPowerMin, kEditPowerMax); }

std::vector<std::string> StageLines(const TStressProgram& program) {
  std::vector<std::string> lines;
  lines.reserve(program.Steps.size());
  for (size_t i = 0; i < program.Steps.size(); ++i) {
    const TStressProgramStep& s = program.Steps[i];
    // The stage number counts from 1, so the third stage (i = 2) of 100 W opens with "3. 100 Вт,
    // ", followed by BuildTimeString of its seconds.
    lines.push_back(Format("%d. %d Вт, %s", static_cast<int>(i + 1), s.Power, BuildTimeString(s.Time).c_str()));
  }
  return lines;
}

}  // namespace kv
