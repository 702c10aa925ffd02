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

// Upper case of UTF-8 text for every letter that Windows-1251 holds: Latin a-z and the Cyrillic
// letters of the code page (а-я, ё, ђ, ѓ, є, ѕ, і, ї, ј, љ, њ, ћ, ќ, ў, џ, ґ). Any other character,
// and malformed bytes, stay as they are.
std::string UpperText(std::string_view utf8);

}  // namespace kv
