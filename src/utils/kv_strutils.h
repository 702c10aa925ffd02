#pragma once
// Small text helpers shared by the foundation.
#include <string>
#include <string_view>

namespace kv {

// Removes the characters with codes up to 32 (blanks, tabs, line breaks) at both ends.
inline std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Upper case of the Latin letters; every other byte stays.
inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace kv
