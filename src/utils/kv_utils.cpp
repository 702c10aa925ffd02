/*
 * Implements the time, body-mass, CSV, SQL-script and connection-string helpers. Integers in CSV
 * fields and time text are parsed by TryParse, which accepts one optional '+' and then runs
 * std::from_chars over the whole field. CSV reading splits the text into lines, drops trailing
 * blank ones, takes the column count from the first line and fills the columns row by row,
 * throwing at the first bad line. ParsePlainSQL makes one pass over a copy of the script, tracking
 * the comment state, the current terminator and where the current statement starts.
 */
#include "kv_utils.h"
#include "kv_strutils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "kv_exceptions.h"
#include "kv_fileutils.h"

namespace kv {
namespace {

// 86400000 ms is 24 hours; MSecToTime refuses this value and any above it.
constexpr int64_t kMSecPerDay = 86400000;

// Decimal integer with an optional sign, the whole text.
template <typename T>
bool TryParse(std::string_view s, T& value) {
  // from_chars takes a leading '-' but not '+', so a single '+' is stripped here; "+-5" and "++5"
  // are refused.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Requires both no error and the whole text consumed: "12a" fails, and so does "40000" for
  // int16.
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  for (;;) {
    const size_t at = line.find(';', from);
    // A line without ';' gives one field; "a;;b" gives three with an empty middle one; a trailing
    // ';' gives an empty last field.
    fields.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return fields;
    from = at + 1;
  }
}

template <typename T>
std::vector<std::vector<T>> ParseCsvColumns(std::string_view text, bool hasHeader, const std::string& fileName) {
  std::vector<std::string_view> lines;
  for (size_t from = 0; from < text.size();) {
    size_t at = text.find('\n', from);
    if (at == std::string_view::npos) at = text.size();
    std::string_view line = text.substr(from, at - from);
    // Drops the CR of a CR LF line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A text ending in '\n' adds no empty line after it, because the loop stops once from passes
    // the size.
    from = at + 1;
  }
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
  if (lines.empty()) return {};

  const size_t columns = SplitFields(lines.front()).size();
  const size_t first = hasHeader ? 1 : 0;
  // With a header and only one line, rows is 0 and the result is one empty vector per column.
  const size_t rows = lines.size() - first;
  // The columns grow row by row: a header of many fields over many short lines must not make a
  // matrix of columns x lines before the first line is refused.
  std::vector<std::vector<T>> result(columns);
  for (size_t row = 0; row < rows; ++row) {
    // Line numbers in messages count from 1 over the whole text, header included.
    const size_t lineNo = first + row + 1;
    const auto fields = SplitFields(lines[first + row]);
    if (fields.size() != columns) {
      throw EConvertError("Ошибка чтения файла [" + fileName + "]: строка " + std::to_string(lineNo) +
                          ", полей " + std::to_string(fields.size()) + " вместо " + std::to_string(columns));
    }
    for (size_t col = 0; col < columns; ++col) {
      T value{};
      // Fields are trimmed before parsing, so " 12 " is accepted; the message shows the untrimmed
      // text.
      if (!TryParse(Trim(fields[col]), value)) {
        throw EConvertError("Ошибка чтения файла [" + fileName + "]: строка " + std::to_string(lineNo) +
                            ", столбец " + std::to_string(col + 1) + ": [" + std::string(fields[col]) +
                            "] не является целым числом допустимого диапазона");
      }
      result[col].push_back(value);
    }
  }
  return result;
}

template <typename T>
std::vector<std::vector<T>> ReadCsvColumns(const std::string& fileName, bool hasHeader) {
  std::string text;
  // A file that cannot be read gives an empty result, not an exception.
  if (!TFileUtils::TryFileToStr(fileName, text)) return {};
  return ParseCsvColumns<T>(text, hasHeader, fileName);
}

}  // namespace

// ---- time and positions ----

TDateTime PositionToTime(double position) {
  // position x 1000 / 500 = position x 2 ms: position 1000.4 gives 2000.8, rounded to 2001 ms.
  return MSecToTime(static_cast<int64_t>(std::nearbyint(position * 1000.0 / kSamplesPerSecond)));
}

TDateTime MSecToTime(int64_t ms) {
  if (ms < 0 || ms >= kMSecPerDay)
    throw EConvertError("Недопустимое время суток: " + std::to_string(ms) + " мс");
  // Example: 3723004 ms gives 1 h, 2 min, 3 s, 4 ms.
  const auto h = static_cast<int>(ms / 3600000);
  const auto m = static_cast<int>(ms / 60000 % 60);
  const auto s = static_cast<int>(ms / 1000 % 60);
  return EncodeTime(h, m, s, static_cast<int>(ms % 1000));
}

int64_t TimeToMSec(TDateTime time) {
  const TTimeParts t = DecodeTime(time);
  // Built in 64 bits so hours x 3600000 cannot overflow int.
  const int64_t ms = t.Hour * int64_t{3600000} + t.Min * int64_t{60000} + t.Sec * int64_t{1000} + t.MSec;
  return time < 0 ? -ms : ms;
}

std::string BuildTimeString(int seconds) {
  // Widened before negating so that the most negative int still has a positive absolute value.
  const int64_t v = seconds;
  const int64_t a = v < 0 ? -v : v;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02lld:%02lld", v < 0 ? "-" : "", static_cast<long long>(a / 60),
                static_cast<long long>(a % 60));
  return buf;
}

bool TryStrToSec(const std::string& text, int& seconds) {
  const std::string_view s(text);
  int minutes = 0, secs = 0;
  if (!TryParse(Trim(s.substr(0, 2)), minutes)) return false;
  // At least one character must follow index 3; "02:3" parses the seconds as 3 and gives 123.
  if (s.size() <= 3 || !TryParse(Trim(s.substr(3, 2)), secs)) return false;
  seconds = minutes * 60 + secs;
  return true;
}

// ---- body-mass index ----

double GetBodyMassIndex(double weight, double height) {
  // Height 0 is tested first, so there is no division by zero.
  if (height == 0) return 0;
  const double m = height / 100.0;
  // Example: 70 kg and 175 cm give 70 / 1.75^2 = 22.86.
  const double bmi = weight / (m * m);
  return bmi < 5 || bmi > 50 ? 0 : bmi;
}

std::string GetBodyMassIndexStr(double weight, double height) {
  const double bmi = GetBodyMassIndex(weight, height);
  if (bmi == 0) return {};
  // 22.86 rounds to "23".
  return std::to_string(static_cast<long long>(std::nearbyint(bmi)));
}

// ---- files and scripts ----

TSmintM ReadCSV(const std::string& fileName, bool hasHeader) {
  return ReadCsvColumns<int16_t>(fileName, hasHeader);
}

std::vector<TIntV> ReadCSVInt(const std::string& fileName, bool hasHeader) {
  return ReadCsvColumns<int32_t>(fileName, hasHeader);
}

TSmintM ParseCSV(std::string_view text, bool hasHeader, const std::string& fileName) {
  return ParseCsvColumns<int16_t>(text, hasHeader, fileName);
}

std::vector<TIntV> ParseCSVInt(std::string_view text, bool hasHeader, const std::string& fileName) {
  return ParseCsvColumns<int32_t>(text, hasHeader, fileName);
}

std::vector<std::string> ParsePlainSQL(const std::string& script, bool blankLineBreaks) {
  std::vector<std::string> statements;
  // Works on a copy because blankLineBreaks rewrites CR and LF in place before the statements are
  // cut out.
  std::string text = script;
  char terminator = ';';
  bool inComment = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (blankLineBreaks) text[i] = ' ';
      continue;
    }
    if (c == ' ') continue;
    if (c == '/') {
      // Any '/' ends a comment; text before a comment is dropped with it.
      if (inComment || (i + 1 < text.size() && text[i + 1] == '*')) {
        inComment = !inComment;
        start = i + 1;
      }
      continue;
    }
    if (c != terminator || inComment) continue;
    // The statement runs from start up to, but not including, the terminator.
    const std::string statement(Trim(std::string_view(text).substr(start, i - start)));
    if (UpperAscii(statement).find("SET TERM") != std::string::npos) {
      // "SET TERM ^ ;" is cut at ';' as "SET TERM ^", which makes '^' the terminator; a later "SET
      // TERM ; ^" switches back to ';'.
      terminator = statement.back();
    } else {
      statements.push_back(statement);
    }
    start = i + 1;
  }
  return statements;
}

std::string CorrectIfLocalConnection(const std::string& connection) {
  static constexpr std::string_view kLocal = "LOCALHOST:";
  std::string result = connection;
  size_t pos = 0;
  while (pos + kLocal.size() <= result.size()) {
    // Compared in upper case so "LocalHost:" matches; pos is not advanced after an erase, so text
    // that moves into place is checked too: "LOCALHOST:localhost:db" becomes "db".
    if (UpperAscii(std::string_view(result).substr(pos, kLocal.size())) == kLocal) {
      result.erase(pos, kLocal.size());
    } else {
      ++pos;
    }
  }
  return result;
}

}  // namespace kv
