/*
 * Converts between TDateTime day counts and calendar parts, reads the local clock and formats
 * values as text. Dates go through a day number relative to 1970-01-01 and are then shifted by
 * kEpochShift. Decoding splits a value into its truncated integral part and the absolute fraction,
 * and both formatters build on these decoders.
 */
#include "kv_datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kv {
namespace {

// Days from 1970-01-01 to y-m-d (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so that the leap day ends the year: January and February belong to the
  // previous year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01, which turns the era-based count
  // into a day number from 1970.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

TDateParts CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Equals -25569, so EncodeDate(1970, 1, 1) = 0 - (-25569) = 25569 and EncodeDate(1899, 12, 30) =
// 0.
const std::int64_t kEpochShift = DaysFromCivil(1899, 12, 30);  // negative: days 1899-12-30 -> 1970

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             kEpochShift);
}

// Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMSecsPerDay;
}

// Example: -1.25 truncates to -1, which gives 1899-12-29, and DecodeTime reads its 0.25 as 06:00.
TDateParts DecodeDate(TDateTime value) {
  // Negative values count days backwards with a positive time part, so the day is the
  // integral part truncated toward zero.
  return CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) + kEpochShift);
}

TTimeParts DecodeTime(TDateTime value) {
  const double frac = std::fabs(value - std::trunc(value));
  auto ms = static_cast<std::int64_t>(std::llround(frac * kMSecsPerDay));
  // Rounding a fraction just below 1 (23:59:59.9996) can give 86400000 ms. The clamp keeps Hour
  // below 24.
  if (ms >= 86400000) ms = 86399999;
  TTimeParts t;
  t.Hour = static_cast<int>(ms / 3600000);
  t.Min = static_cast<int>(ms / 60000 % 60);
  t.Sec = static_cast<int>(ms / 1000 % 60);
  t.MSec = static_cast<int>(ms % 1000);
  return t;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  // One clock reading feeds both the seconds converted to local time and the milliseconds, so the
  // two agree.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

TDateTime Date() { return std::trunc(Now()); }

std::string FormatLogTimeStamp(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", d.Year, d.Month, d.Day, t.Hour, t.Min,
                t.Sec, t.MSec);
  return buf;
}

std::string FormatShortDate(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.Day, d.Month, d.Year);
  return buf;
}

}  // namespace kv
