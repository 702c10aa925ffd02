/*
 * Tests the lead arithmetic and the stream format of sample matrices. CalculateExtChannels fills
 * the computed leads from the recorded ones with int16 wrap-around, and the 8/12 conversions add
 * or drop them. ToStream and FromStream round-trip a matrix, FromStream also reads an older
 * layout, and any stream it can't read fully gives an empty matrix.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kv_smintmatrix.h"

namespace kv {
namespace {

// One sample per lead; V1 to V6 hold their own lead index, so it is visible if they change.
TSmintM Matrix12(int16_t one, int16_t three) {
  TSmintM m(kLeadCount12, TSmintV(1, 0));
  m[leadI][0] = one;
  m[leadIII][0] = three;
  for (int l = leadV1; l <= leadV6; ++l) m[static_cast<size_t>(l)][0] = static_cast<int16_t>(l);
  return m;
}

TEST(CalculateExtChannels, TwelveLeadArithmeticWrapsAndTruncates) {
  struct Case {
    int16_t one, three;
    int two, avr, avl, avf;
  };
  // The expected values fit II = I + III, aVR = -(I + II) / 2, aVL = (I - III) / 2 and aVF = (II +
  // III) / 2, each stored as int16: for 30000/10000, II is 40000 - 65536 = -25536 and aVR is
  // -(30000 - 25536) / 2 = -2232.
  const Case cases[] = {
      {100, 50, 150, -125, 25, 100},
      {30000, 10000, -25536, -2232, 10000, -7768},  // II wraps; aVR and aVF use the stored II
      {-3, 0, -3, 3, -1, -1},                       // halves truncate toward zero
      {3, -2, 1, -2, 2, 0},
      {-32768, -32768, 0, 16384, 0, -16384},
      {-32768, 32767, -1, 16384, -32767, 16383},
      {-32768, 0, -32768, -32768, -16384, -16384},  // aVR of 32768 is stored wrapped
  };
  for (const auto& c : cases) {
    TSmintM m = Matrix12(c.one, c.three);
    CalculateExtChannels(m);
    const std::string at = std::to_string(c.one) + "/" + std::to_string(c.three);
    EXPECT_EQ(m[leadII][0], c.two) << at;
    EXPECT_EQ(m[leadAVR][0], c.avr) << at;
    EXPECT_EQ(m[leadAVL][0], c.avl) << at;
    EXPECT_EQ(m[leadAVF][0], c.avf) << at;
    EXPECT_EQ(m[leadI][0], c.one);
    EXPECT_EQ(m[leadV6][0], leadV6);  // recorded leads untouched
  }
}

TEST(CalculateExtChannels, NehbComputesAFromDAndI) {
  // The A lead is the wrapped sum of the other two per sample: 1 + 2 = 3 and 30000 + 10000 =
  // -25536; its old values 9 are replaced.
  TSmintM m = {{1, 30000, -5}, {9, 9, 9}, {2, 10000, -6}};
  CalculateExtChannels(m);
  EXPECT_EQ(m[leadNehbA], (TSmintV{3, -25536, -11}));

  TSmintM shortOnes = {{1, 2}, {0, 0}, {5}};  // runs over the shortest lead only
  CalculateExtChannels(shortOnes);
  // Only the first sample is computed (1 + 5), so the A lead's second value stays 0.
  EXPECT_EQ(shortOnes[leadNehbA], (TSmintV{6, 0}));
}

TEST(TSmintMatrix, EightToTwelveAndBackKeepsTheRecordedLeads) {
  TSmintM eight(8);
  for (size_t l = 0; l < 8; ++l)
    eight[l] = {static_cast<int16_t>(10 * l + 1), static_cast<int16_t>(-5 * l - 2)};
  const TSmintM twelve = TSmintMatrix::Convert8ChannelsTo12(eight);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[leadIII], eight[1]);
  EXPECT_EQ(twelve[leadII], (TSmintV{12, -9}));  // III + I computed
  EXPECT_EQ(twelve[leadAVF].size(), 2u);
  EXPECT_EQ(TSmintMatrix::Convert12ChannelsTo8(twelve), eight);

  const TSmintM two = {{4, 5}, {6, 7}};
  const TSmintM three = TSmintMatrix::Convert8ChannelsTo12(two);
  // Two recorded leads give three, with their sum in the middle.
  EXPECT_EQ(three, (TSmintM{{4, 5}, {10, 12}, {6, 7}}));
  EXPECT_EQ(TSmintMatrix::Convert12ChannelsTo8(three), two);
}

TEST(TSmintMatrix, OtherLeadCountsGiveEmptyResults) {
  // Each count listed here is refused and returns an empty matrix.
  for (size_t count : {0u, 1u, 5u, 9u, 12u})
    EXPECT_TRUE(TSmintMatrix::Convert8ChannelsTo12(TSmintM(count, TSmintV(3))).empty()) << count;
  for (size_t count : {0u, 2u, 8u, 11u, 13u})
    EXPECT_TRUE(TSmintMatrix::Convert12ChannelsTo8(TSmintM(count, TSmintV(3))).empty()) << count;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(TSmintMatrix, CurrentLayoutBytesAndRoundTrip) {
  const TSmintM m = {{1, -2}, {}, {0x1234}};
  std::stringstream s;
  TSmintMatrix::ToStream(m, s);
  // The tag, an int32 lead count, then every lead's int32 sample count, then all the samples as
  // little-endian int16: -2 is FE FF.
  const std::string expected = std::string(TSmintMatrix::kVer2Tag) +
                               Bytes({3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}) +
                               Bytes({1, 0, 0xFE, 0xFF, 0x34, 0x12});
  EXPECT_EQ(s.str(), expected);
  EXPECT_EQ(TSmintMatrix::FromStream(s), m);

  std::stringstream empty;
  TSmintMatrix::ToStream({}, empty);
  // 45 = the tag plus the 4-byte lead count, so the tag is 41 bytes.
  EXPECT_EQ(empty.str().size(), 45u);
  EXPECT_TRUE(TSmintMatrix::FromStream(empty).empty());
}

TEST(TSmintMatrix, ReadsTheOldLayoutFromTheStreamPosition) {
  // A prefix the reader must skip, then rows = 2, columns = 3, the samples row after row.
  std::stringstream s("xx" + Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFF, 0xFF}));
  s.seekg(2);
  // The last sample FF FF reads as -1.
  EXPECT_EQ(TSmintMatrix::FromStream(s), (TSmintM{{1, 2, 3}, {4, 5, -1}}));
}

TEST(TSmintMatrix, UnreadableStreamsGiveAnEmptyMatrix) {
  std::stringstream good;
  TSmintMatrix::ToStream({{1, 2, 3}, {4, 5, 6}}, good);
  const std::string full = good.str();
  // Each stream below is cut or has impossible dimensions; none of them yields a partial matrix.
  const std::string cases[] = {
      full.substr(0, full.size() - 1),                                        // ends inside the last lead
      full.substr(0, 43),                                                     // lead count cut
      std::string(TSmintMatrix::kVer2Tag) + Bytes({0xFF, 0xFF, 0xFF, 0xFF}),  // negative lead count
      Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0}),                                  // old layout, too few samples
      Bytes({0, 0, 0, 0, 5, 0, 0, 0, 1, 0}),                                  // old layout with no samples
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}),          // negative dimensions
      "short",
      "",
  };
  for (const auto& bytes : cases) {
    std::stringstream s(bytes);
    EXPECT_TRUE(TSmintMatrix::FromStream(s).empty()) << bytes.size();
  }
}

}  // namespace
}  // namespace kv
