/*
 * Converts text between UTF-8 and the single-byte Windows-1251 code page, and upper-cases UTF-8
 * text. Bytes below 0x80 and the block 0xC0..0xFF map by arithmetic, while 0x80..0xBF go through
 * the kHigh table, which encoding scans in reverse. Decoding cannot fail. Encoding writes '?' for
 * malformed bytes and for characters the code page lacks, and upper-casing never changes the byte
 * length.
 */
#include "kv_cp1251.h"

#include <array>
#include <cstdint>

namespace kv {
namespace {

// Unicode code points of the bytes 0x80..0xBF; 0xC0..0xFF map to U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Example: 0xC5 gives 0x0410 + 5 = U+0415.
char32_t ByteToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return char32_t(0x0410 + (b - 0xC0));
  return kHigh[b - 0x80];
}

// Returns -1 for characters outside the code page. U+FFFD is skipped, so it never encodes back to
// its table slot.
int UnicodeToByte(char32_t c) {
  if (c < 0x80) return int(c);
  if (c >= 0x0410 && c <= 0x044F) return int(0xC0 + (c - 0x0410));
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c && c != 0xFFFD) return int(0x80 + i);
  return -1;
}

// One to three bytes suffice for every value ByteToUnicode returns. For example, U+0410 gives
// 0xC0|0x10, 0x80|0x10 = D0 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) AppendUtf8(out, ByteToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t len = 0;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input fails here, before any byte past n is read.
    bool ok = i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<unsigned char>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // Four-byte characters decode correctly but also give -1 here, so they become '?'.
    const int byte = UnicodeToByte(c);
    out += byte < 0 ? '?' : char(byte);
    i += len;
  }
  return out;
}

}  // namespace kv

namespace kv {

std::string UpperText(std::string_view utf8) {
  std::string out(utf8);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
      continue;
    }
    // The lower-case letters of the code page are all two-byte sequences (U+0430..U+045F, U+0491).
    if (i + 1 >= n || (b != 0xD0 && b != 0xD1 && b != 0xD2)) continue;
    const auto b2 = static_cast<unsigned char>(out[i + 1]);
    if ((b2 & 0xC0) != 0x80) continue;
    // Example: D0 B0 gives (0x10 << 6) | 0x30 = U+0430.
    const char32_t c = (char32_t(b & 0x1F) << 6) | (b2 & 0x3F);
    char32_t u = c;
    // а..я shift by 0x20 (U+0430 to U+0410); the letters in U+0451..U+045F shift by 0x50 (U+0451
    // to U+0401).
    if (c >= 0x0430 && c <= 0x044F) u = c - 0x20;
    else if (c >= 0x0451 && c <= 0x045F && c != 0x045D) u = c - 0x50;  // ѐ and ѝ are not in the code page
    else if (c == 0x0491) u = 0x0490;
    // The upper-case letter still takes two bytes, though the lead byte may change: D1 91 becomes
    // D0 81.
    if (u != c) {
      out[i] = static_cast<char>(0xC0 | (u >> 6));
      out[i + 1] = static_cast<char>(0x80 | (u & 0x3F));
    }
    ++i;
  }
  return out;
}

}  // namespace kv
