#pragma once
// Conversion between the UTF-8 text used inside the program and the Windows-1251 bytes
// used in files and in the database.
#include <string>
#include <string_view>

namespace kv {

// UTF-8 to Windows-1251. Characters that the code page lacks become '?';
// malformed UTF-8 bytes become '?' as well.
std::string Utf8ToCp1251(std::string_view utf8);

// Windows-1251 to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace kv
