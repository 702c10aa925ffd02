#pragma once
// The blood pressure the operator types in during an examination: what counts as a number and which
// pairs are plausible. The pair goes into every later record, so an impossible one is refused.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

constexpr int kSystolicMin = 50, kSystolicMax = 300;   // mmHg
constexpr int kDiastolicMin = 20, kDiastolicMax = 200;  // mmHg

// Shown when a field does not hold an integer.
inline constexpr const char* kPressureInputError = "Ошибка ввода АД!";

// The integer of the text (blanks at both ends ignored, an optional sign, decimal digits only);
// nothing for anything else or a value out of the int range.
std::optional<int> ParsePressure(std::string_view text);

// Which value of a pair is wrong: the systolic one when it is out of its range, else the diastolic
// one when it is out of its range or not below the systolic one.
enum class TPressureField { None, Systolic, Diastolic };
TPressureField FindImplausiblePressure(int systolic, int diastolic);

// The message for an implausible pair; nothing for a plausible one.
std::optional<std::string> CheckPressure(int systolic, int diastolic);

}  // namespace kv
