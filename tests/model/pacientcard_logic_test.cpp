// The patient card's rules: ages from the birth field, the age label, the threshold and the numeric
// fields.
#include <gtest/gtest.h>

#include "uPacientCardLogic.h"
#include "uSubMaxChSSModel.h"

namespace kv {
namespace {

// Each birth entry goes to TryGetAge with today fixed at 14.12.2026. An accepted entry must give
// the listed age. GetAge must give that age, or 0 for a refused entry. Two-digit years are read so
// the date is not after today: "1.1.27" is 1927, age 99. "15.12.26" is 1926, age 99, because its
// birthday is still to come. "14.12.26" is 2026, age 0. An empty field is accepted with age 0.
TEST(PacientCardLogic, BirthFieldGivesAgeOrIsRefused) {
  struct Case {
    const char* birth;
    bool ok;
    int age;
  };
  // On 14.12.2026.
  const Case cases[] = {
      {"1960", true, 66},        {" 1960 ", true, 66},      {"5/3/1984", true, 42},  {"05.03.1984", true, 42},
      {"5-3-84", true, 42},      {"1.1.26", true, 0},       {"1.1.27", true, 99},    {"", true, 0},
      {"45", false, 0},          {"196", false, 0},         {"19600", false, 0},     {"2027", false, 0},
      {"1879", false, 0},        {"31.02.1984", false, 0},  {"5.13.1984", false, 0}, {"abc", false, 0},
      {"5.3", false, 0},         {"5.3.1984г", false, 0},   {"29.02.2000", true, 26}, {"-1960", false, 0},
      // A birthday not yet reached this year does not count.
      {"14.12.1970", true, 56},  {"15.12.1970", true, 55},  {"31.12.1970", true, 55}, {"13.12.70", true, 56},
      {"15.12.26", true, 99},   {"14.12.26", true, 0},     {"15.12.2026", false, 0}, {"1.2.356", false, 0},
      // Typed without separators: day, month and year of two or four digits.
      {"05031984", true, 42},   {"050384", true, 42},      {"0503198", false, 0},    {"19601", false, 0},
  };
  const TDateParts today{2026, 12, 14};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.birth);
    // Starting at -1 means an age that TryGetAge never wrote cannot pass as 0 by chance.
    int age = -1;
    EXPECT_EQ(TPacientCardLogic::TryGetAge(c.birth, today, age), c.ok);
    if (c.ok) {
      EXPECT_EQ(age, c.age);
    }
    // For GetAge, a refused entry, an empty field and a child under one all give the same 0.
    EXPECT_EQ(TPacientCardLogic::GetAge(c.birth, today), c.ok ? c.age : 0);
  }
}

// NormalizeBirth pads the day and month to two digits and writes the year in full. "31.12.26"
// becomes 1926, since 31.12.2026 would come after today, while "14.12.26" stays in 2026. Entries
// that are not a real past date are only trimmed and otherwise kept as typed. This includes "45",
// "31.02.1984" and the future "31129999".
TEST(PacientCardLogic, BirthDatesAreStoredAsDayMonthYearAndTwoDigitYearsAreNotInTheFuture) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"1.2.56", "01.02.1956"}, {"1.2.12", "01.02.2012"}, {"5/3/1984", "05.03.1984"}, {"05.03.84", "05.03.1984"},
      {"31.12.26", "31.12.1926"}, {"14.12.26", "14.12.2026"}, {"1960", "1960"}, {" 1960 ", "1960"},
      {"", ""}, {"45", "45"}, {"31.02.1984", "31.02.1984"}, {" 1.2 ", "1.2"}, {"01021956", "01.02.1956"},
      {"010256", "01.02.1956"}, {"31129999", "31129999"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPacientCardLogic::NormalizeBirth(c.typed, TDateParts{2026, 12, 14}), c.stored) << c.typed;
}

// BirthTypable judges the field while it is still being typed, so unfinished shapes such as "1.2."
// or "19600" pass. Letters, a trailing space, an empty part, a three-digit day, a five-digit year,
// a fourth part or nine bare digits are refused.
TEST(PacientCardLogic, BirthFieldTakesDigitsAndSeparatorsInTheShapeOfADate) {
  for (const char* ok : {"", "1", "19", "196", "1960", "1.", "01.", "1.2", "1.2.", "01.02.1956", "1/2/56", "1-2-56",
                         "1.2.5", "01021956", "19600"})
    EXPECT_TRUE(TPacientCardLogic::BirthTypable(ok)) << ok;
  for (const char* bad : {"a", "1960г", "010219561", "123.", "1.234", "1.2.19567", "1.2.3.4", ".", "1..2", "дата",
                          "1.2.56 "})
    EXPECT_FALSE(TPacientCardLogic::BirthTypable(bad)) << bad;
}

// The Russian noun follows the last digits. An age ending in 1 takes "год" and one ending in 2 to
// 4 takes "года". All other endings, and 11 to 14, take "лет". So 21 is "21 год" but 111 is "111
// лет", and 0 reads "до 1 года". AgeText parses the field and labels it, and gives empty text for
// an empty or refused field.
TEST(PacientCardLogic, AgeIsShownWithItsRussianWord) {
  struct Case {
    int age;
    const char* text;
  };
  const Case cases[] = {{1, "1 год"},     {2, "2 года"},    {4, "4 года"},     {5, "5 лет"},    {11, "11 лет"},
                        {12, "12 лет"},   {14, "14 лет"},   {20, "20 лет"},    {21, "21 год"},  {22, "22 года"},
                        {25, "25 лет"},   {56, "56 лет"},   {101, "101 год"},  {111, "111 лет"}, {112, "112 лет"},
                        {0, "до 1 года"}};
  for (const Case& c : cases) EXPECT_EQ(TPacientCardLogic::AgeLabel(c.age), c.text) << c.age;
  const TDateParts today{2026, 12, 14};
  EXPECT_EQ(TPacientCardLogic::AgeText("01.02.1970", today), "56 лет");
  EXPECT_EQ(TPacientCardLogic::AgeText("1960", today), "66 лет");
  EXPECT_EQ(TPacientCardLogic::AgeText("", today), "");
  EXPECT_EQ(TPacientCardLogic::AgeText("31.02.1970", today), "");
}

TEST(PacientCardLogic, LevelTextsAndThresholds) {
  struct Case {
    const char* level;
    int percent;
  };
  // Any text without a number before the percent sign falls back to 75.
  const Case cases[] = {{"100%", 100}, {"85 %", 85}, {"40 %", 40}, {"junk", 75}, {"", 75}, {"%%%", 75}};
  for (const Case& c : cases) EXPECT_EQ(TSubMaxChSSModel::LevelPercent(c.level), c.percent) << c.level;
  // The table rate for a 45-year-old man is 174 (see the SubMaxChSS test), and 174 × 85 % = 147.9,
  // which is expected as 148.
  EXPECT_EQ(TSubMaxChSSModel::Threshold(45, true, "85 %"), 148);
}

// Accepted values are whole numbers from 60 to 250, with spaces allowed around them. An empty
// field, an inner space or letters are refused.
TEST(PacientCardLogic, ThresholdMustBePlausible) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"148", true}, {" 60 ", true}, {"250", true}, {"0", false}, {"59", false},
                        {"251", false}, {"999", false}, {"", false},  {"1 48", false}, {"abc", false}};
  for (const Case& c : cases) {
    // Only the result is checked here, not what is written to v.
    int v = -1;
    EXPECT_EQ(TPacientCardLogic::TryThreshold(c.text, v), c.ok) << c.text;
  }
}

// Blank or all-space text is valid and means no value, so given is false. Any other text counts as
// given and must be a whole number within the height bounds. A decimal, an inner space, a minus
// sign or 9999 all fail.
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
