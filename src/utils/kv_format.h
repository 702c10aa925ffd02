#pragma once
// printf-style formatting into a std::string (the compiler checks the arguments against the format).
#include <cstdarg>
#include <string>

namespace kv {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace kv
