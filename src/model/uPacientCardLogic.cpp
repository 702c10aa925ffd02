/*
 * Checks and converts what the operator types into the patient card: the birth date in its several
 * forms, the age and its Russian label, the threshold heart rate and optional whole numbers. Today
 * is always passed in, so results do not depend on the system clock. BirthTypable judges text
 * still being typed, TryParseBirth judges a finished entry, and the age and normalising functions
 * build on TryParseBirth.
 */
#include "uPacientCardLogic.h"

#include <charconv>
#include <vector>

#include "kv_format.h"
#include "kv_strutils.h"

namespace kv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; TryParseBirth checks the month before calling this.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool IsSeparator(char c) { return c == '.' || c == ',' || c == '/' || c == '-' || c == ' '; }

// The date y.m.d comes after today.
bool Later(int y, int m, int d, const TDateParts& today) {
  // Compares year, then month, then day; equal dates are not later.
  if (y != today.Year) return y > today.Year;
  if (m != today.Month) return m > today.Month;
  return d > today.Day;
}

}  // namespace

bool TPacientCardLogic::TryInt(const std::string& text, int& value) {
  // Trimmed first, and a leading plus is skipped, so " +5 " gives 5; "12a" fails because the whole
  // text must be consumed, and so does a number out of int's range.
  const std::string_view t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (*b == '+') ++b;
  int v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

bool TPacientCardLogic::BirthTypable(const std::string& text) {
  // Groups of digits split by single separators: a year alone, or day, month and year.
  std::vector<std::string> groups(1);
  for (char c : text) {
    if (IsDigit(c))
      groups.back() += c;
    else if (IsSeparator(c))
      groups.emplace_back();
    else
      return false;
  }
  // A year alone, or a date typed without separators ("01021956", "010256").
  if (groups.size() == 1) return groups[0].size() <= 8;
  if (groups.size() > 3) return false;
  // The day group needs 1 or 2 digits; a leading separator leaves it empty and is refused.
  if (groups[0].empty() || groups[0].size() > 2) return false;
  if (groups.size() == 3 && (groups[1].empty() || groups[1].size() > 2)) return false;
  // With two groups the month may still be empty ("12.") but never longer than two digits.
  if (groups.size() == 2 && groups[1].size() > 2) return false;
  // The year group may be empty or up to four digits.
  return groups.size() < 3 || groups[2].size() <= 4;
}

bool TPacientCardLogic::TryParseBirth(const std::string& birth, const TDateParts& today, TBirth& out) {
  const std::string text(Trim(birth));
  if (text.empty()) return false;
  std::string s = text;
  // "010256" becomes "01.02.56" and "01021956" becomes "01.02.1956".
  if (AllDigits(text) && (text.size() == 6 || text.size() == 8)) {
    // Day, month and year typed without separators.
    s = text.substr(0, 2) + "." + text.substr(2, 2) + "." + text.substr(4);
  } else if (AllDigits(text)) {
    // A year alone: four digits only, a bare "45" is not a year of birth.
    if (text.size() != 4) return false;
    const int year = std::stoi(text);
    // A bare year is kept with month and day 0, which later code reads as unknown.
    if (year < kMinBirthYear || year > today.Year) return false;
    out = {year, 0, 0};
    return true;
  }
  // Every separator but a trailing character becomes a dot; then day, month and year.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (!IsDigit(s[i])) s[i] = '.';
  // Consecutive separators leave an empty part, which AllDigits refuses.
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() != 3) return false;
  for (const auto& p : parts)
    if (!AllDigits(p) || p.size() > 4) return false;
  if (parts[0].size() > 2 || parts[1].size() > 2) return false;
  // A three-digit year is refused.
  if (parts[2].size() != 2 && parts[2].size() != 4) return false;
  const int day = std::stoi(parts[0]);
  const int month = std::stoi(parts[1]);
  // The day's upper bound waits for the year, since February depends on it.
  if (month < 1 || month > 12 || day < 1) return false;
  int year = std::stoi(parts[2]);
  if (parts[2].size() == 2) {
    // The century that keeps the date from being in the future.
    year += (today.Year / 100) * 100;
    if (Later(year, month, day, today)) year -= 100;
  }
  // 29 February passes only when the resolved year is a leap year.
  if (day > DaysInMonth(year, month)) return false;
  // A four-digit year must not be in the future either.
  if (year < kMinBirthYear || Later(year, month, day, today)) return false;
  out = {year, month, day};
  return true;
}

std::string TPacientCardLogic::NormalizeBirth(const std::string& birth, const TDateParts& today) {
  TBirth b;
  // Unparseable text comes back only trimmed, so the field keeps what was typed.
  if (!TryParseBirth(birth, today, b)) return std::string(Trim(birth));
  if (b.Month == 0) return Format("%04d", b.Year);
  return Format("%02d.%02d.%04d", b.Day, b.Month, b.Year);
}

bool TPacientCardLogic::TryGetAge(const std::string& birth, const TDateParts& today, int& age) {
  // A blank birth is accepted with age 0.
  if (Trim(birth).empty()) {
    age = 0;
    return true;
  }
  TBirth b;
  if (!TryParseBirth(birth, today, b)) return false;
  age = today.Year - b.Year;
  // Not a year older before this year's birthday (unknown for a year alone).
  if (b.Month != 0 && (today.Month < b.Month || (today.Month == b.Month && today.Day < b.Day))) --age;
  return true;
}

int TPacientCardLogic::GetAge(const std::string& birth, const TDateParts& today) {
  int age = 0;
  // A failure also returns 0, the same as an age under one year.
  return TryGetAge(birth, today, age) ? age : 0;
}

std::string TPacientCardLogic::AgeLabel(int age) {
  // An age of 0 or less reads "under one year".
  if (age <= 0) return "до 1 года";
  const int last = age % 10;
  const int lastTwo = age % 100;
  const char* word = "лет";
  // Russian plural: 11 to 14 take "лет"; otherwise a last digit 1 takes "год" and 2 to 4 "года",
  // so 21 год, 22 года, 12 лет, 111 лет.
  if (lastTwo < 11 || lastTwo > 14) {
    if (last == 1)
      word = "год";
    else if (last >= 2 && last <= 4)
      word = "года";
  }
  return Format("%d %s", age, word);
}

std::string TPacientCardLogic::AgeText(const std::string& birth, const TDateParts& today) {
  TBirth b;
  // Unlike TryGetAge, a blank birth gives an empty text here, because TryParseBirth refuses it.
  if (!TryParseBirth(birth, today, b)) return {};
  return AgeLabel(GetAge(birth, today));
}

bool TPacientCardLogic::TryThreshold(const std::string& text, int& value) {
  int v = 0;
  // Bounds are inclusive, and value stays untouched when the text fails.
  if (!TryInt(text, v) || v < kMinThreshold || v > kMaxThreshold) return false;
  value = v;
  return true;
}

bool TPacientCardLogic::TryOptionalWhole(const std::string& text, int lo, int hi, bool& given, int& value) {
  // Blank text succeeds with given false and value untouched.
  given = !Trim(text).empty();
  if (!given) return true;
  int v = 0;
  if (!TryInt(text, v) || v < lo || v > hi) return false;
  value = v;
  return true;
}

}  // namespace kv
