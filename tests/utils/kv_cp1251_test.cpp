// Upper case of the letters Windows-1251 holds, on UTF-8 text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kv_cp1251.h"

namespace kv {
namespace {

TEST(TUpperText, UpperCasesEveryLetterOfTheCodePageAndNothingElse) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"ђѓєѕіїјљњћќўџґ", "ЂЃЄЅІЇЈЉЊЋЌЎЏҐ"},
      {"Smith-Jones 12 'q' \"z\"", "SMITH-JONES 12 'Q' \"Z\""},
      {"ѐѝ éÿ € №", "ѐѝ éÿ € №"},  // letters outside the code page and other signs stay
      {std::string("\xD0", 1), std::string("\xD0", 1)},
      {"\xD0" "a\xD1", "\xD0" "A\xD1"},  // malformed bytes stay, the letter between is raised
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpperText(in), out) << in;
  // Everything the code page can encode survives the round trip unchanged in length.
  for (int b = 0; b < 256; ++b) {
    const std::string one = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(Utf8ToCp1251(UpperText(one)).size(), 1u) << b;
  }
}

}  // namespace
}  // namespace kv
