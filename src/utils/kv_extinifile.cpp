/*
 * Typed settings on top of TIniFile. Each ReadValue fetches the key's text with ReadString, parses
 * it with the local parsers and overwrites the caller's variable only when parsing succeeds. Each
 * SaveValue turns its value into text and passes it to WriteString. Every section name goes
 * through Section, so an empty one becomes "OPTIONS" before the file is touched. The static
 * helpers and SaveRestoreForm build a temporary object on the default file for one call.
 */
#include "kv_extinifile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "kv_paths.h"

namespace kv {
namespace {

constexpr const char* kDefaultSection = "OPTIONS";

// The sign is read first and an optional 0x prefix after it, so "-0x10" reads as -16. Example:
// "0xFFFFFFFF" gives magnitude 4294967295, which is within the hex limit, and its bits reinterpret
// as -1; "-2147483648" fits the negative limit 0x80000000 and becomes INT32_MIN.
std::optional<int32_t> ParseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Requiring more than two characters keeps a bare "0x" decimal, and it then fails on the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Empty text (a lone sign included) rejects the whole value, and so do trailing characters, as
  // in "12abc".
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Hexadecimal text covers all 32 bits ("0xFFFFFFFF" is -1); decimal text must fit the range.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (magnitude > limit) return std::nullopt;
  // Unsigned negation wraps modulo 2^64, and keeping the low 32 bits yields the two's-complement
  // pattern of the negative value.
  const auto bits = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
  return static_cast<int32_t>(bits);
}

std::optional<double> ParseDouble(std::string_view s) {
  // from_chars rejects a leading '+', so it is dropped here. Every ',' becomes '.', so "1,5" reads
  // as 1.5 but "1,000.5" fails.
  std::string text(s.substr(!s.empty() && s.front() == '+' ? 1 : 0));
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Infinity and NaN texts count as unreadable and leave the default.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Section(std::string section) {
  TExtIniFile::CheckSectionName(section);
  return section;
}

}  // namespace

TExtIniFile::TExtIniFile(const std::string& fileName) : TIniFile(fileName.empty() ? GetFileName() : fileName) {}

std::string TExtIniFile::GetFileName() { return ProgramFileWithExt(".ini"); }

void TExtIniFile::CheckSectionName(std::string& section) {
  if (section.empty()) section = kDefaultSection;
}

void TExtIniFile::ReadValue(const std::string& key, int32_t& value, std::string section) const {
  if (const auto parsed = ParseInt(ReadString(Section(std::move(section)), key, {}))) value = *parsed;
}

void TExtIniFile::ReadValue(const std::string& key, std::string& value, std::string section) const {
  // Unlike the numeric reads, a present but empty value replaces the default with an empty string.
  value = ReadString(Section(std::move(section)), key, value);
}

void TExtIniFile::ReadValue(const std::string& key, bool& value, std::string section) const {
  // The current value is the integer default. An unreadable text such as "yes" leaves the boolean
  // unchanged, while "2" reads as true.
  int32_t number = value ? 1 : 0;
  ReadValue(key, number, std::move(section));
  value = number != 0;
}

void TExtIniFile::ReadValue(const std::string& key, double& value, std::string section) const {
  if (const auto parsed = ParseDouble(ReadString(Section(std::move(section)), key, {}))) value = *parsed;
}

void TExtIniFile::SaveValue(const std::string& key, int32_t value, std::string section) const {
  WriteString(Section(std::move(section)), key, std::to_string(value));
}

void TExtIniFile::SaveValue(const std::string& key, const std::string& value, std::string section) const {
  WriteString(Section(std::move(section)), key, value);
}

void TExtIniFile::SaveValue(const std::string& key, const char* value, std::string section) const {
  SaveValue(key, std::string(value ? value : ""), std::move(section));
}

void TExtIniFile::SaveValue(const std::string& key, bool value, std::string section) const {
  WriteString(Section(std::move(section)), key, value ? "1" : "0");
}

void TExtIniFile::SaveValue(const std::string& key, double value, std::string section) const {
  char buf[64];
  // Without a format, to_chars writes the shortest text that reads back exactly. If it fails, an
  // empty value is written, and later reads then keep their default.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(Section(std::move(section)), key, ec == std::errc() ? std::string(buf, end) : std::string());
}

std::string TExtIniFile::ReadValueExt(const std::string& key, const std::string& def, const std::string& section) {
  std::string value = def;
  TExtIniFile().ReadValue(key, value, section);
  return value;
}

std::string TExtIniFile::ReadValueExt(const std::string& key, const char* def, const std::string& section) {
  return ReadValueExt(key, std::string(def ? def : ""), section);
}

bool TExtIniFile::ReadValueExt(const std::string& key, bool def, const std::string& section) {
  bool value = def;
  TExtIniFile().ReadValue(key, value, section);
  return value;
}

void TExtIniFile::SaveValueExt(const std::string& key, bool value, const std::string& section) {
  TExtIniFile().SaveValue(key, value, section);
}

void TExtIniFile::SaveRestoreForm(TFormPlacement& placement, const std::string& section, bool restore) {
  const TExtIniFile ini;
  if (restore) {
    ini.ReadValue("POS_LEFT", placement.Left, section);
    ini.ReadValue("POS_TOP", placement.Top, section);
    ini.ReadValue("POS_WIDTH", placement.Width, section);
    ini.ReadValue("POS_HEIGHT", placement.Height, section);
    int32_t maximized = placement.Maximized ? 1 : 0;
    ini.ReadValue("KEY_MAXIMIZED", maximized, section);
    // A stored 0 never clears Maximized: restoring can only switch it on.
    if (maximized > 0) placement.Maximized = true;
  } else {
    ini.SaveValue("KEY_MAXIMIZED", placement.Maximized ? 1 : 0, section);
    ini.SaveValue("POS_LEFT", placement.Left, section);
    ini.SaveValue("POS_TOP", placement.Top, section);
    ini.SaveValue("POS_WIDTH", placement.Width, section);
    ini.SaveValue("POS_HEIGHT", placement.Height, section);
  }
}

}  // namespace kv
