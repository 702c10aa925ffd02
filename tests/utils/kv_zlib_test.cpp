#include <gtest/gtest.h>

#include <string>

#include "kv_zlib.h"

namespace kv {
namespace {

// Half text, half pseudo-random bytes: compressible, and longer than several inflate chunks.
std::string SampleBytes() {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "ЧСС " + std::to_string(60 + i % 90) + ";";
  uint32_t x = 12345;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>(x >> 24);
  }
  return s;
}

// The second header byte of a zlib stream carries the level class: 0x01 for levels 0-1, 0x9C for
// the default level 6, 0xDA for levels 7-9.
TEST(ZLib, EachSettingCompressesAtItsLevelAndRoundTrips) {
  const std::string data = SampleBytes();
  struct Case {
    int32_t setting;
    unsigned char levelByte;
    bool stored;
  };
  const Case cases[] = {{0, 0x01, true},  {1, 0x01, false}, {2, 0x9C, false},
                        {3, 0xDA, false}, {-1, 0x01, true}, {7, 0xDA, false}};
  for (const auto& c : cases) {
    const std::string z = ZCompress(data, c.setting);
    ASSERT_GT(z.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78) << c.setting;
    EXPECT_EQ(static_cast<unsigned char>(z[1]), c.levelByte) << c.setting;
    EXPECT_EQ(z.size() > data.size(), c.stored) << c.setting;
    EXPECT_TRUE(ZInflate(z) == data) << c.setting;
  }
  EXPECT_LT(ZCompress(data, 3).size(), ZCompress(data, 1).size());
}

TEST(ZLib, EmptyInput) {
  const std::string z = ZCompress("", 3);
  EXPECT_FALSE(z.empty());  // still a complete stream
  EXPECT_EQ(ZInflate(z), "");
  EXPECT_EQ(ZInflate(""), "");  // an empty column holds nothing
}

TEST(ZLib, DamagedOrTruncatedStreamsRaise) {
  const std::string data = SampleBytes();
  const std::string z = ZCompress(data, 2);
  std::string badHeader = z;
  badHeader[0] = 0x79;
  std::string badData = z;
  badData[z.size() / 2] = static_cast<char>(badData[z.size() / 2] ^ 0x5A);
  std::string badCheck = z;
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  const std::string cases[] = {"not a zlib stream", badHeader, badData, badCheck, z.substr(0, 1),
                               z.substr(0, 2), z.substr(0, z.size() / 2), z.substr(0, z.size() - 1)};
  for (const auto& bytes : cases) {
    try {
      ZInflate(bytes);
      ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const EKvException& e) {
      EXPECT_NE(std::string(e.what()), "") << bytes.size();
    }
  }
  // Every cut of a small stream raises as well.
  const std::string small = ZCompress("Синусовый ритм", 3);
  for (size_t n = 1; n < small.size(); ++n) EXPECT_THROW(ZInflate(small.substr(0, n)), EZLibError) << n;
  // Bytes after the end of the stream are not part of it.
  EXPECT_EQ(ZInflate(small + "tail"), "Синусовый ритм");
}

}  // namespace
}  // namespace kv
