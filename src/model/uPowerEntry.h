#pragma once
// The load the operator sets during a stress test: the power of the current stage in steps within
// its bounds, or a move to another stage of the program, listed one line a stage.
#include <string>
#include <vector>

#include "dmStressProgram.h"

namespace kv {

constexpr int kEditPowerMin = 25, kEditPowerMax = 400, kEditPowerStep = 5;  // watts

// The power brought into [kEditPowerMin, kEditPowerMax].
int ClampEditPower(int watts);

// "<number from 1>. <power> Вт, <duration mm:ss>" for each stage of the program.
std::vector<std::string> StageLines(const TStressProgram& program);

}  // namespace kv
