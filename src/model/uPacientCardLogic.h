#pragma once
// The rules of the patient card that need no window: the age from the birth field, the age label,
// the threshold heart rate and the checks of the numeric fields before a card is stored.
#include <string>

#include "kv_datetime.h"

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

  // The birth date read from the field or from a stored card: a four-digit year alone ("1960", as
  // older cards hold it; day and month unknown), or a date of day, month and year with any
  // separators ("5/3/1984", "05.03.84") or none ("05031984", "050384"). A two-digit year is in the century that does not put the
  // date after today (on 14.12.2026 "56" is 1956, "12" is 2012, "15.12.26" is 1926). False for
  // anything else, for a year before kMinBirthYear and for a date after today.
  struct TBirth {
    int Year = 0, Month = 0, Day = 0;  // Month and Day 0 for a year alone
  };
  static bool TryParseBirth(const std::string& birth, const TDateParts& today, TBirth& out);
  // The text stored for a birth field: a date as "dd.mm.yyyy", a year alone as it is, an empty
  // field empty; a text not accepted is returned trimmed, unchanged.
  static std::string NormalizeBirth(const std::string& birth, const TDateParts& today);
  // A text the birth field lets the user type: digits and separators in the shape of a date or
  // of a year (at most two digits of day and of month, four of the year, or up to eight digits
  // without separators); no letters.
  static bool BirthTypable(const std::string& text);

  // Age in whole years on today from the birth field (a birthday not yet reached this year does
  // not count; for a year alone, today's year minus it). Empty text is valid with age 0. False when
  // the text is not accepted (TryParseBirth).
  static bool TryGetAge(const std::string& birth, const TDateParts& today, int& age);
  // The age, or 0 when the text is not accepted.
  static int GetAge(const std::string& birth, const TDateParts& today);
  // "1 год", "3 года", "56 лет", "11 лет", "21 год"; "до 1 года" for age 0.
  static std::string AgeLabel(int age);
  // The age label for the birth field, empty when the field is empty or not accepted.
  static std::string AgeText(const std::string& birth, const TDateParts& today);

  // The threshold field: an integer within kMinThreshold..kMaxThreshold.
  static bool TryThreshold(const std::string& text, int& value);
  // A whole-number field within lo..hi; empty text is accepted as "not given" (value unchanged).
  static bool TryOptionalWhole(const std::string& text, int lo, int hi, bool& given, int& value);
  // A signed decimal integer with nothing else (after trimming).
  static bool TryInt(const std::string& text, int& value);
};

}  // namespace kv
