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

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool YearAcceptable(int year, int currentYear) { return year >= TPacientCardLogic::kMinBirthYear && year <= currentYear; }

}  // namespace

bool TPacientCardLogic::TryInt(const std::string& text, int& value) {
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

bool TPacientCardLogic::TryGetAge(const std::string& birth, int currentYear, int& age) {
  const std::string text(Trim(birth));
  if (text.empty()) {
    age = 0;
    return true;
  }
  if (AllDigits(text)) {
    // A year alone: four digits only, a bare "45" is not a year of birth.
    if (text.size() != 4) return false;
    const int year = std::stoi(text);
    if (!YearAcceptable(year, currentYear)) return false;
    age = currentYear - year;
    return true;
  }
  // Every separator but a trailing character becomes a dot; then day, month and year.
  std::string s = text;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (!IsDigit(s[i])) s[i] = '.';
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
  const int day = std::stoi(parts[0]);
  const int month = std::stoi(parts[1]);
  int year = std::stoi(parts[2]);
  if (parts[2].size() == 2) {
    year += (currentYear / 100) * 100;
    if (year > currentYear) year -= 100;
  } else if (parts[2].size() != 4) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (!YearAcceptable(year, currentYear)) return false;
  age = currentYear - year;
  return true;
}

int TPacientCardLogic::GetAge(const std::string& birth, int currentYear) {
  int age = 0;
  return TryGetAge(birth, currentYear, age) ? age : 0;
}

std::string TPacientCardLogic::AgeLabel(int age) {
  if (age == 0) return "-?? л.";
  const int last = age % 10;
  const bool g = (age >= 1 && age <= 4) || (age > 20 && last >= 1 && last <= 4);
  return Format("-%d %s", age, g ? "г." : "л.");
}

bool TPacientCardLogic::TryThreshold(const std::string& text, int& value) {
  int v = 0;
  if (!TryInt(text, v) || v < kMinThreshold || v > kMaxThreshold) return false;
  value = v;
  return true;
}

bool TPacientCardLogic::TryOptionalWhole(const std::string& text, int lo, int hi, bool& given, int& value) {
  given = !Trim(text).empty();
  if (!given) return true;
  int v = 0;
  if (!TryInt(text, v) || v < lo || v > hi) return false;
  value = v;
  return true;
}

}  // namespace kv
