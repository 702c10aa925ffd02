// The patient card's rules: ages from the birth field, the age label, the threshold and the numeric
// fields.
#include <gtest/gtest.h>

#include "uPacientCardLogic.h"
#include "uSubMaxChSSModel.h"

namespace kv {
namespace {

TEST(PacientCardLogic, BirthFieldGivesAgeOrIsRefused) {
  struct Case {
    const char* birth;
    bool ok;
    int age;
  };
  const Case cases[] = {
      {"1960", true, 66},        {" 1960 ", true, 66},      {"5/3/1984", true, 42},  {"05.03.1984", true, 42},
      {"5-3-84", true, 42},      {"1.1.26", true, 0},       {"1.1.27", true, 99},    {"", true, 0},
      {"45", false, 0},          {"196", false, 0},         {"19600", false, 0},     {"2027", false, 0},
      {"1879", false, 0},        {"31.02.1984", false, 0},  {"5.13.1984", false, 0}, {"abc", false, 0},
      {"5.3", false, 0},         {"5.3.1984г", false, 0},   {"29.02.2000", true, 26}, {"-1960", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.birth);
    int age = -1;
    EXPECT_EQ(TPacientCardLogic::TryGetAge(c.birth, 2026, age), c.ok);
    if (c.ok) {
      EXPECT_EQ(age, c.age);
    }
    EXPECT_EQ(TPacientCardLogic::GetAge(c.birth, 2026), c.ok ? c.age : 0);
  }
}

TEST(PacientCardLogic, AgeLabelWords) {
  for (int age : {1, 4, 21, 24, 101}) EXPECT_EQ(TPacientCardLogic::AgeLabel(age), "-" + std::to_string(age) + " г.");
  for (int age : {5, 11, 14, 20, 25, 30, 66}) EXPECT_EQ(TPacientCardLogic::AgeLabel(age), "-" + std::to_string(age) + " л.");
  EXPECT_EQ(TPacientCardLogic::AgeLabel(0), "-?? л.");
}

TEST(PacientCardLogic, LevelTextsAndThresholds) {
  struct Case {
    const char* level;
    int percent;
  };
  const Case cases[] = {{"100%", 100}, {"85 %", 85}, {"40 %", 40}, {"junk", 75}, {"", 75}, {"%%%", 75}};
  for (const Case& c : cases) EXPECT_EQ(TSubMaxChSSModel::LevelPercent(c.level), c.percent) << c.level;
  EXPECT_EQ(TSubMaxChSSModel::Threshold(45, true, "85 %"), 148);
}

TEST(PacientCardLogic, ThresholdMustBePlausible) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"148", true}, {" 60 ", true}, {"250", true}, {"0", false}, {"59", false},
                        {"251", false}, {"999", false}, {"", false},  {"1 48", false}, {"abc", false}};
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(TPacientCardLogic::TryThreshold(c.text, v), c.ok) << c.text;
  }
}

TEST(PacientCardLogic, HeightAndWeightAreWholeNumbersInRange) {
  struct Case {
    const char* text;
    bool ok, given;
  };
  const Case cases[] = {{"", true, false}, {"  ", true, false}, {"176", true, true}, {"17 6", false, true},
                        {"176.5", false, true}, {"abc", false, true}, {"9999", false, true}, {"-5", false, true}};
  for (const Case& c : cases) {
    bool given = false;
    int v = 0;
    EXPECT_EQ(TPacientCardLogic::TryOptionalWhole(c.text, TPacientCardLogic::kMinHeight, TPacientCardLogic::kMaxHeight,
                                                  given, v),
              c.ok)
        << c.text;
    EXPECT_EQ(given, c.given) << c.text;
  }
}

}  // namespace
}  // namespace kv
