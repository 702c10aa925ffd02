#pragma once
// The rules of the patient card that need no window: the age from the birth field, the age label,
// the threshold heart rate and the checks of the numeric fields before a card is stored.
#include <string>

namespace kv {

class TPacientCardLogic {
 public:
  // Oldest birth year accepted.
  static constexpr int kMinBirthYear = 1880;
  // Plausible bounds of a threshold heart rate (beats per minute).
  static constexpr int kMinThreshold = 60;
  static constexpr int kMaxThreshold = 250;
  // Plausible bounds of height (cm) and weight (kg).
  static constexpr int kMinHeight = 30, kMaxHeight = 250;
  static constexpr int kMinWeight = 1, kMaxWeight = 350;

  // Age in whole years (month and day not considered) from the birth field: a four-digit year
  // ("1960"), or a date of day, month and year with any separators ("5/3/1984", "05.03.84"; a
  // two-digit year is the latest such year not after currentYear). Empty text is valid with age 0.
  // False for anything else, for a year before kMinBirthYear and for a year after currentYear.
  static bool TryGetAge(const std::string& birth, int currentYear, int& age);
  // The age, or 0 when the text is not accepted.
  static int GetAge(const std::string& birth, int currentYear);
  // "-66 л.", "-21 г.", "-?? л." for age 0.
  static std::string AgeLabel(int age);

  // The threshold field: an integer within kMinThreshold..kMaxThreshold.
  static bool TryThreshold(const std::string& text, int& value);
  // A whole-number field within lo..hi; empty text is accepted as "not given" (value unchanged).
  static bool TryOptionalWhole(const std::string& text, int lo, int hi, bool& given, int& value);
  // A signed decimal integer with nothing else (after trimming).
  static bool TryInt(const std::string& text, int& value);
};

}  // namespace kv
