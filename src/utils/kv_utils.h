#pragma once
// Time and position conversions, body-mass index, CSV and SQL-script reading, small helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv_datetime.h"
#include "kv_types.h"

namespace kv {

// ---- time and positions (one sample = 2 ms) ----

// MSecToTime of position x 2 ms, rounded to the nearest millisecond (halves to even).
TDateTime PositionToTime(double position);
// Milliseconds as a time of day; EConvertError for a negative value or one of 24 hours or more.
TDateTime MSecToTime(int64_t ms);
// Milliseconds of the value's time of day, with the sign of the value.
int64_t TimeToMSec(TDateTime time);
// "-" for a negative value, then minutes and seconds of the absolute value, each at least two
// digits: 65 -> "01:05", -30 -> "-00:30", 7500 -> "125:00".
std::string BuildTimeString(int seconds);
// Characters 1-2 are the minutes, 4-5 the seconds, each trimmed and parsed as an integer:
// "02:30" -> 150. False (seconds unchanged) when either does not parse.
bool TryStrToSec(const std::string& text, int& seconds);

// ---- body-mass index ----

// weight (kg) / (height (cm) / 100)^2; 0 when the height is 0 or the index is below 5 or above 50.
double GetBodyMassIndex(double weight, double height);
// The index rounded to an integer, empty when 0.
std::string GetBodyMassIndexStr(double weight, double height);

// ---- files and scripts ----

// Lines of ";"-separated decimal integers; the first line's field count is the column count; with
// hasHeader the first line is skipped. Result: column first ([column][row]). A missing or empty file
// gives an empty matrix. A field that is not a 16-bit integer, or a line with another field count,
// raises EConvertError naming the file line (from 1) and the column (from 1). CR LF and LF line ends
// are accepted; empty lines at the end are ignored.
TSmintM ReadCSV(const std::string& fileName, bool hasHeader);
// The same with 32-bit integer fields (identifier columns of exchange packages).
std::vector<TIntV> ReadCSVInt(const std::string& fileName, bool hasHeader);
// The same from the file's text; fileName only names the file in the messages.
TSmintM ParseCSV(std::string_view text, bool hasHeader, const std::string& fileName);
std::vector<TIntV> ParseCSVInt(std::string_view text, bool hasHeader, const std::string& fileName);

// Splits an SQL script into statements. The terminator starts as ";"; "/" followed by "*" opens a
// comment and any "/" inside a comment closes it; each comment delimiter restarts the current
// statement. At a terminator outside a comment the text since the last restart is trimmed; when its
// upper-case form contains "SET TERM" its last character becomes the terminator and it is dropped,
// otherwise it is added. Text after the last terminator is ignored. With blankLineBreaks every CR and
// LF inside the statements becomes a blank.
std::vector<std::string> ParsePlainSQL(const std::string& script, bool blankLineBreaks);

// Removes every "localhost:" (any case) from a connection string.
std::string CorrectIfLocalConnection(const std::string& connection);

// ---- small helpers ----

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline int HeightOf(const TRect& r) {
  return r.Bottom - r.Top;
}
inline int WidthOf(const TRect& r) {
  return r.Right - r.Left;
}

struct TRange {
  int First = 0, Last = 0;
  bool operator==(const TRange&) const = default;
};
inline TRange MakeRange(int first, int last) {
  return {first, last};
}

inline void Swap(int& a, int& b) {
  const int t = a;
  a = b;
  b = t;
}
inline void Swap(TRange& a, TRange& b) {
  const TRange t = a;
  a = b;
  b = t;
}
inline void Exchange(int& a, int& b) {
  Swap(a, b);
}
inline void Exchange(TRange& a, TRange& b) {
  Swap(a, b);
}

inline void IncSingle(float& value, float delta = 1.0f) {
  value += delta;
}

}  // namespace kv
