#pragma once
// Date-time values as the stored formats need them: a double counting days from
// 30 December 1899, the fraction being the time of day.
#include <cstdint>
#include <string>

namespace kv {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
};
struct TTimeParts {
  int Hour = 0, Min = 0, Sec = 0, MSec = 0;
};

// Days between 30.12.1899 and the given date (proleptic Gregorian calendar).
TDateTime EncodeDate(int year, int month, int day);
// Fraction of a day; the parts must describe a moment before 24:00.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateParts DecodeDate(TDateTime value);
// Time of day of the value, rounded to the millisecond (negative values use their absolute time part).
TTimeParts DecodeTime(TDateTime value);

// Local date and time now.
TDateTime Now();
TDateTime Date();

// "yyyy-mm-dd hh:nn:ss,zzz"
std::string FormatLogTimeStamp(TDateTime value);
// "dd.mm.yyyy" (the short date format used in file names)
std::string FormatShortDate(TDateTime value);

}  // namespace kv
