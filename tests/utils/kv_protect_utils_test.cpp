/*
 * Tests the Q128 string protection and the hex helpers. An encoded string is a 24-byte nonce, a
 * 16-byte tag and the enciphered text; decoding with the same key must give the text back, and a
 * wrong key or any damaged byte must throw. The hex cases show that BinToHexStr writes upper-case
 * digits and that HexStrToBin accepts either case.
 */
#include "kv_protect_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "kv_exceptions.h"

namespace kv {
namespace {

constexpr const char* kKey = "7D31F0C2-96AE-4B17-8E4C-52A9C06B13F8";
// Each encoding is 40 bytes longer than its text.
constexpr std::size_t kOverhead = 24 + 16;  // nonce and tag

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST(ProtectUtils, EncodeDecodeRoundTrip) {
  const std::string texts[] = {"", "quilbrown", "пароль", std::string("a\0b", 3), AllBytes()};
  for (const std::string& text : texts) {
    // Shown in hex so that binary texts print readably.
    SCOPED_TRACE(BinToHexStr(text));
    const std::string data = Q128_EncodeString(text, kKey);
    EXPECT_EQ(data.size(), kOverhead + text.size());
    EXPECT_EQ(Q128_DecodeString(data, kKey), text);
    // A fresh nonce each time: the same text never gives the same bytes.
    EXPECT_NE(Q128_EncodeString(text, kKey), data);
    // An empty text is skipped because find("") always returns 0.
    if (!text.empty()) {
      EXPECT_EQ(data.find(text), std::string::npos);
    }
  }
}

TEST(ProtectUtils, DecodeRejectsShortForeignAndDamagedData) {
  const std::string data = Q128_EncodeString("quilbrown", kKey);
  // Flips the lowest bit of one byte of a copy.
  const auto flipped = [&](std::size_t at) {
    std::string d = data;
    d[at] = static_cast<char>(d[at] ^ 0x01);
    return d;
  };
  const struct {
    const char* what;
    std::string data;
    std::string key;
  } cases[] = {
      {"empty", "", kKey},
      {"shorter than nonce and tag", data.substr(0, kOverhead - 1), kKey},
      {"one byte cut off", data.substr(0, data.size() - 1), kKey},
      {"another key", data, "7D31F0C2-96AE-4B17-8E4C-52A9C06B13F9"},
      {"empty key", data, ""},
      {"nonce damaged", flipped(0), kKey},
      {"tag damaged", flipped(24), kKey},
      {"text damaged", flipped(data.size() - 1), kKey},
  };
  // Every case must throw an EKvException whose message names the enciphered data.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Q128_DecodeString(c.data, c.key);
      ADD_FAILURE() << "decoded";
    } catch (const EKvException& e) {
      EXPECT_NE(std::string(e.what()).find("Enciphered data"), std::string::npos) << e.what();
    }
  }
}

TEST(ProtectUtils, HexText) {
  EXPECT_EQ(BinToHexStr(""), "");
  EXPECT_EQ(BinToHexStr(std::string("\x00\x0A\x7F\xFF", 4)), "000A7FFF");
  const std::string all = BinToHexStr(AllBytes());
  EXPECT_EQ(all.size(), 512u);
  EXPECT_EQ(HexStrToBin(all), AllBytes());

  const struct {
    const char* text;
    // A case that should decode fails if HexStrToBin throws; a refused case fails if it returns,
    // because its result is compared with "EConvertError".
    std::string bytes;  // "EConvertError": the text is refused
  } cases[] = {
      {"", ""},
      {"0aFf", "\x0A\xFF"},
      {"41424", "AB"},  // a trailing odd digit is ignored
      {"414", "A"},
      {"41G", "A"},  // whatever it is
      {"4G41", "EConvertError"},
      {"41 42", "EConvertError"},
      {"-1", "EConvertError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(HexStrToBin(c.text), c.bytes);
    } catch (const EConvertError& e) {
      EXPECT_EQ(c.bytes, "EConvertError") << e.what();
    }
  }
}

}  // namespace
}  // namespace kv
