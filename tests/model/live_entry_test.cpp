// What the live window's pressure and power popups accept: integers only, plausible pressure pairs,
// the power bounds and one line per stage of a program.
#include <gtest/gtest.h>

#include "uPowerEntry.h"
#include "uPressureEntry.h"

namespace kv {
namespace {

// ParsePressure accepts an optionally signed decimal integer with surrounding whitespace and
// nothing else; "-5" and "0" still parse, so the range is left to the plausibility check below.
TEST(PressureEntryTest, OnlyIntegersParse) {
  struct TCase {
    const char* Text;
    std::optional<int> Value;
  };
  const TCase cases[] = {{"120", 120},  {" 85\t", 85},  {"+90", 90},        {"-5", -5},       {"0", 0},
                         {"", {}},      {"  ", {}},     {"abc", {}},        {"12a", {}},      {"1 2", {}},
                         {"12.5", {}},  {"+-5", {}},    {"--5", {}},        {"$1F", {}},      {"0x10", {}},
                         {"99999999999", {}}};
  for (const TCase& c : cases) EXPECT_EQ(ParsePressure(c.Text), c.Value) << '"' << c.Text << '"';
}

// Plausible means systolic 50 to 300 and diastolic 20 to 200, strictly below systolic: 51/50
// passes, 120/120 fails on the diastolic.
TEST(PressureEntryTest, OnlyPlausiblePairsPass) {
  struct TCase {
    int Systolic, Diastolic;
    TPressureField Wrong;
  };
  // When both fields are wrong, the systolic is reported: -120/80 breaks both rules yet names
  // Systolic.
  const TCase cases[] = {
      {130, 85, TPressureField::None},       {50, 20, TPressureField::None},       {300, 200, TPressureField::None},
      {51, 50, TPressureField::None},        {49, 30, TPressureField::Systolic},   {301, 90, TPressureField::Systolic},
      {5000, 80, TPressureField::Systolic},  {-120, 80, TPressureField::Systolic}, {120, 19, TPressureField::Diastolic},
      {250, 201, TPressureField::Diastolic}, {80, 120, TPressureField::Diastolic}, {120, 120, TPressureField::Diastolic},
      {120, -80, TPressureField::Diastolic},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FindImplausiblePressure(c.Systolic, c.Diastolic), c.Wrong) << c.Systolic << '/' << c.Diastolic;
    const std::optional<std::string> message = CheckPressure(c.Systolic, c.Diastolic);
    // CheckPressure returns a message exactly when FindImplausiblePressure names a field.
    EXPECT_EQ(message.has_value(), c.Wrong != TPressureField::None) << c.Systolic << '/' << c.Diastolic;
  }
  EXPECT_EQ(CheckPressure(5000, 80).value_or(""),
            "Недопустимое значение АД: систолическое должно быть от 50 до 300, диастолическое от 20 до 200 "
            "мм рт. ст. и ниже систолического");
}

TEST(PowerEntryTest, ClampsAndListsTheStages) {
  // Power is clamped to 25..400 W: 0 becomes 25, 450 becomes 400.
  for (const auto& [in, out] : {std::pair{0, 25}, {25, 25}, {130, 130}, {400, 400}, {450, 400}})
    EXPECT_EQ(ClampEditPower(in), out) << in;
  TStressProgram p;
  p.Steps = {{0, 50, 180}, {0, 75, 65}, {0, 100, 600}};
  // Stages are numbered from 1; the step's third field is seconds shown as mm:ss, so 65 gives
  // 01:05.
  EXPECT_EQ(StageLines(p), (std::vector<std::string>{"1. 50 Вт, 03:00", "2. 75 Вт, 01:05", "3. 100 Вт, 10:00"}));
  EXPECT_TRUE(StageLines(TStressProgram{}).empty());
}

}  // namespace
}  // namespace kv
