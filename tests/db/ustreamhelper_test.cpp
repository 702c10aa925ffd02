/*
 * Checks the byte layouts that TStreamHelper and the rhythm and ECG stream functions write, and
 * how they read damaged input back. Each test builds the expected bytes by hand with LE32,
 * serialises values through Written, and reads them back from In. Conclusion lines are a
 * little-endian length followed by Windows-1251 comma text. Heart-rate records, trends,
 * recognition records and rhythm lists are fixed layouts. Short, oversized or mis-sized input must
 * raise a specific exception or leave the target alone, case by case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kv_smintmatrix.h"
#include "kv_zlib.h"
#include "uStreamHelper.h"

namespace kv {
namespace {

using TLines = std::vector<std::string>;

// Builds the 4 little-endian bytes of v, low byte first, so 0x01020304 gives the bytes 04 03 02
// 01; every length and int32 field below is compared against this form.
std::string LE32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

template <class T>
std::string Written(const T& value) {
  std::stringstream s;
  TStreamHelper::ToStream(value, s);
  return s.str();
}

// A read-only binary stream, so reads stop at the end of the given bytes; every truncation case
// relies on this.
std::stringstream In(const std::string& bytes) {
  return std::stringstream(bytes, std::ios::in | std::ios::binary);
}

// ---- conclusion ----

TEST(TStreamHelperConclusion, WritesCommaTextAndReadsItBack) {
  struct Case {
    TLines lines;
    std::string text;  // Windows-1251 bytes after the length
  };
  // Each text is the bytes after the 4-byte length: an item is quoted when it is empty and alone,
  // or holds a blank, tab, comma, quote or NUL; an inner quote is doubled; an empty trailing item
  // leaves a bare trailing comma.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"ЧСС", ""}, "\xD7\xD1\xD1,"},
      {{"", "x"}, ",x"},
      {{"ритм ЧСС"}, "\"\xF0\xE8\xF2\xEC \xD7\xD1\xD1\""},
      {{"a\"b", "c,d", "e"}, "\"a\"\"b\",\"c,d\",e"},
      {{"tab\there", "", "end"}, "\"tab\there\",,end"},
      {{std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},
  };
  for (const auto& c : cases) {
    const std::string bytes = Written(c.lines);
    EXPECT_EQ(bytes, LE32(static_cast<uint32_t>(c.text.size())) + c.text) << c.text;
    // Starts non-empty so the test shows FromStream replaces the list rather than appending to it.
    TLines back{"old"};
    auto s = In(bytes);
    TStreamHelper::FromStream(s, back);
    EXPECT_EQ(back, c.lines) << c.text;
  }
}

TEST(TStreamHelperConclusion, ReadsTheCommaTextRules) {
  struct Case {
    std::string text;
    TLines lines;
  };
  // Reading skips blanks and tabs around items and splits unquoted text at a blank; "a, " gives
  // one line because the comma is followed by a blank, while "a," gives two; text right after a
  // closing quote starts a new item; an unclosed quote runs to the end.
  const Case cases[] = {
      {"  a ,\tb", {"a", "b"}},
      {"a b", {"a", "b"}},  // a blank ends an unquoted item
      {"\"x \"\"y\"\"\",z", {"x \"y\"", "z"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},  // only a comma that ends the text adds a line
      {",,", {"", "", ""}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"open", {"open"}},
      {"\r\n", {}},
      {"\xD7\xD1\xD1 \xC2\xCF\xD5", {"ЧСС", "ВПХ"}},
  };
  for (const auto& c : cases) {
    auto s = In(LE32(static_cast<uint32_t>(c.text.size())) + c.text);
    TLines lines;
    TStreamHelper::FromStream(s, lines);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(TStreamHelperConclusion, ShortOrNonPositiveLengths) {
  static_assert(std::is_base_of_v<EAbort, EBuffTooSmall>);
  EXPECT_STREQ(EBuffTooSmall().what(), "Ошибка анализа буфера - буфер оказался слишком мал для чтения данных");

  enum TOutcome { kEmpty, kTooSmall, kReadError };
  struct Case {
    std::string bytes;
    TOutcome outcome;
  };
  // Fewer than 4 bytes cannot hold the length (EBuffTooSmall); a length beyond the bytes that
  // follow is a read error; a length of 0 or a negative one such as 0xFFFFFFFF (-1) yields an
  // empty list, without reading the bytes after it.
  const Case cases[] = {
      {"", kTooSmall},
      {"\x05\x00\x00", kTooSmall},
      {LE32(5) + "abc", kReadError},
      {LE32(0x7FFFFFFF) + "ab", kReadError},
      {LE32(0), kEmpty},
      {LE32(0xFFFFFFFF) + "abc", kEmpty},
  };
  for (const auto& c : cases) {
    auto s = In(c.bytes);
    // Seeded with "old" so the kEmpty cases prove the list is cleared, not merely left unchanged.
    TLines lines{"old"};
    switch (c.outcome) {
      case kEmpty:
        TStreamHelper::FromStream(s, lines);
        EXPECT_TRUE(lines.empty()) << c.bytes.size();
        break;
      case kTooSmall:
        EXPECT_THROW(TStreamHelper::FromStream(s, lines), EBuffTooSmall) << c.bytes.size();
        break;
      case kReadError:
        EXPECT_THROW(TStreamHelper::FromStream(s, lines), EReadError) << c.bytes.size();
        break;
    }
  }
}

// ---- heart-rate record ----

TChSSRec SampleRec() {
  TChSSRec r;
  r.Count = 3;
  r.ChSS = 72;
  r.ChSSMin = 65;
  r.ChSSMax = 80;
  r.Reserved = -5;
  r.StartPos = 2500;
  r.EndPos = 4999;
  r.Valid = true;
  r.RPos = {10, 420, 830};
  r.RAmpl = {-900, -850};
  r.ComplexPos = {420};
  r.AveragedPos = {};
  return r;
}

TEST(TStreamHelperChSS, LayoutAndRoundTrip) {
  const std::string empty = Written(TChSSRec{});
  // An empty record is version 1, seven zero int32 fields (28 bytes), one zero byte for Valid,
  // then four zero array counts (16 bytes).
  EXPECT_EQ(empty, LE32(1) + std::string(28, '\0') + '\0' + std::string(16, '\0'));

  const TChSSRec rec = SampleRec();
  const std::string bytes = Written(rec);
  // 33 fixed bytes, four 4-byte counts, and 6 values in all (3 RPos, 2 RAmpl, 1 ComplexPos, 0
  // AveragedPos) at 4 bytes each gives 73 bytes.
  ASSERT_EQ(bytes.size(), 33u + 16u + 4u * 6u);
  const std::string fixed = LE32(1) + LE32(3) + LE32(72) + LE32(65) + LE32(80) + LE32(static_cast<uint32_t>(-5)) +
                            LE32(2500) + LE32(4999) + '\x01';
  EXPECT_EQ(bytes.substr(0, 33), fixed);
  EXPECT_EQ(bytes.substr(33), LE32(3) + LE32(10) + LE32(420) + LE32(830) + LE32(2) +
                                  LE32(static_cast<uint32_t>(-900)) + LE32(static_cast<uint32_t>(-850)) +
                                  LE32(1) + LE32(420) + LE32(0));

  TChSSRec back;
  auto s = In(bytes);
  TStreamHelper::FromStream(s, back);
  EXPECT_EQ(Written(back), bytes);  // every stored field, arrays included
}

TEST(TStreamHelperChSS, DamagedRecords) {
  // Version 2 with 45 bytes after it is long enough for a record, so the only possible failure is
  // the version check; EStreamError must be raised, not EBuffTooSmall.
  auto other = In(LE32(2) + std::string(45, '\0'));
  TChSSRec rec;
  try {
    TStreamHelper::FromStream(other, rec);
    ADD_FAILURE() << "version 2 accepted";
  } catch (const EBuffTooSmall&) {
    ADD_FAILURE() << "version 2 taken for a short record";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Ошибка чтения информации о ЧСС из потока, версия 2 не поддерживается");
  }

  // Every cut of a stored record is a silent abort.
  const std::string bytes = Written(SampleRec());
  // Every prefix from 0 bytes to one short of the full record, each must fail as too small.
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto s = In(bytes.substr(0, n));
    TChSSRec r;
    EXPECT_THROW(TStreamHelper::FromStream(s, r), EBuffTooSmall) << n;
  }

  // Cut inside the RAmpl values: RPos was read, RAmpl is left empty.
  auto cut = In(bytes.substr(0, 33 + 16 + 4 + 2));
  TChSSRec partial;
  partial.RAmpl = {1, 2};
  EXPECT_THROW(TStreamHelper::FromStream(cut, partial), EBuffTooSmall);
  EXPECT_EQ(partial.RPos, (TIntV{10, 420, 830}));
  // The array being read is cleared before its values are read, so the preset {1, 2} is gone.
  EXPECT_TRUE(partial.RAmpl.empty());

  // A huge count fails before any allocation; a count of 0 or less leaves the array alone.
  const std::string head = bytes.substr(0, 33);
  // Count 0x7FFFFFFF with one value after it: the count is checked against the bytes left, so RPos
  // stays empty.
  auto huge = In(head + LE32(0x7FFFFFFF) + LE32(1));
  TChSSRec h;
  EXPECT_THROW(TStreamHelper::FromStream(huge, h), EBuffTooSmall);
  EXPECT_TRUE(h.RPos.empty());

  // RPos count -4, then RAmpl 0, ComplexPos count 1 with value 9, AveragedPos 0: the negative
  // count is skipped, RPos keeps {7}, and reading carries on with the next array.
  auto negative = In(head + LE32(static_cast<uint32_t>(-4)) + LE32(0) + LE32(1) + LE32(9) + LE32(0));
  TChSSRec keep;
  keep.RPos = {7};
  TStreamHelper::FromStream(negative, keep);
  EXPECT_EQ(keep.RPos, (TIntV{7}));
  EXPECT_EQ(keep.ComplexPos, (TIntV{9}));
  EXPECT_EQ(keep.Count, 3);
  EXPECT_TRUE(keep.Valid);
}

// ---- heart-rate trend ----

TEST(TStreamHelperTrend, FourBytesPerPoint) {
  // Each point is a 16-bit rate and a signed 16-bit second, little-endian: 72 gives 48 00, 5 gives
  // 05 00, 65535 and -1 both give FF FF.
  const TChSSPointArrOld points = {CreateChSSPointOld(72, 5), CreateChSSPointOld(65535, -1)};
  const std::string bytes = Written(points);
  EXPECT_EQ(bytes, std::string("\x48\x00\x05\x00\xFF\xFF\xFF\xFF", 8));

  // Reading takes whole 4-byte points only; a 3-byte remainder is dropped.
  for (const std::string& extra : {std::string(), std::string("abc")}) {  // a remainder is ignored
    auto s = In(bytes + extra);
    TChSSPointArrOld back;
    TStreamHelper::FromStream(s, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].GetChSS(), 72);
    EXPECT_EQ(back[0].GetSec(), 5);
    EXPECT_EQ(back[1].GetChSS(), 65535);
    EXPECT_EQ(back[1].GetSec(), -1);
  }
  // Three bytes hold no whole point, so the array is cleared rather than kept.
  auto empty = In("xyz");
  TChSSPointArrOld old = points;
  TStreamHelper::FromStream(empty, old);
  EXPECT_TRUE(old.empty());
}

// ---- recognition record ----

TFRD SampleFrd() {
  TFRD f;
  f.Measures[0].LenP = 0.1f;
  f.Measures[1].AmplQRS = -12.5f;
  f.Measures[11].Spare4 = 3.0f;
  f.Points[0].Center = -7;
  f.Points[3].QRSType = {'q', 'R', 's'};
  f.Points[11].Lead = 11;
  f.ChSS = 72;
  f.SPS = 0.25f;
  f.Alpha = -30;
  f.SPSAltNorm = true;
  f.Spare2 = 0x01020304;
  return f;
}

// Reads a little-endian uint32 at offset, starting from the high byte: bytes 04 03 02 01 give
// 0x01020304.
uint32_t At(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
  return v;
}

TEST(TStreamHelperFrd, FieldOffsetsAndRoundTrip) {
  const std::string bytes = Written(SampleFrd());
  // 12 measures of 96 bytes (1152), 12 points of 96 bytes (ending at 2304), then the trailing
  // fields up to 2336.
  ASSERT_EQ(bytes.size(), 2336u);
  EXPECT_EQ(At(bytes, 0), std::bit_cast<uint32_t>(0.1f));
  // Measure 1 starts at 96; AmplQRS sits 84 bytes into a measure, Spare4 at 92.
  EXPECT_EQ(At(bytes, 96 + 84), std::bit_cast<uint32_t>(-12.5f));
  EXPECT_EQ(At(bytes, 11 * 96 + 92), std::bit_cast<uint32_t>(3.0f));
  EXPECT_EQ(At(bytes, 1152), static_cast<uint32_t>(-7));
  // QRSType is 8 bytes at offset 80 of a point, padded with zeros after the given characters.
  EXPECT_EQ(bytes.substr(1152 + 3 * 96 + 80, 8), std::string("qRs\0\0\0\0\0", 8));
  EXPECT_EQ(At(bytes, 1152 + 11 * 96 + 92), 11u);
  EXPECT_EQ(At(bytes, 2304), 72u);
  EXPECT_EQ(At(bytes, 2316), std::bit_cast<uint32_t>(0.25f));
  EXPECT_EQ(At(bytes, 2320), static_cast<uint32_t>(-30));
  // SPSAltNorm takes 4 bytes: a single 01 and three zeros.
  EXPECT_EQ(bytes.substr(2328, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(At(bytes, 2332), 0x01020304u);

  TFRD back;
  auto s = In(bytes);
  ASSERT_TRUE(TStreamHelper::FromStream(s, back));
  EXPECT_EQ(Written(back), bytes);
  EXPECT_EQ(back.Points[3].QRSType[1], 'R');

  std::string oddFlag = bytes;
  // Only byte 2328 changes; reading takes any non-zero value there as true.
  oddFlag[2328] = 2;  // any non-zero byte is true
  auto odd = In(oddFlag);
  ASSERT_TRUE(TStreamHelper::FromStream(odd, back));
  EXPECT_TRUE(back.SPSAltNorm);
}

TEST(TStreamHelperFrd, OtherSizesAreNotARecord) {
  const std::string bytes = Written(SampleFrd());
  // 0, 2335 and 2337 bytes: only exactly 2336 is a record, and a rejected read must not touch the
  // target, so ChSS stays 55.
  for (const std::string& other : {std::string(), bytes.substr(0, 2335), bytes + '\0'}) {
    TFRD frd;
    frd.ChSS = 55;
    auto s = In(other);
    EXPECT_FALSE(TStreamHelper::FromStream(s, frd)) << other.size();
    EXPECT_EQ(frd.ChSS, 55);
  }
}

// ---- rhythm disturbances ----

TEST(TStreamHelperRhythms, LayoutAndRoundTrip) {
  std::stringstream none;
  ArrToStream({}, none);
  // With no points only the tag is written, 36 bytes as the later size checks show.
  EXPECT_EQ(none.str(), kRhythmsTag);
  TRhythmPointV back(3);
  // Leaves the read position at the end; StreamToArr still succeeds, so it reads from the start.
  none.seekg(0, std::ios::end);  // read from the start whatever the position
  EXPECT_TRUE(StreamToArr(none, back));
  EXPECT_TRUE(back.empty());

  TRhythmPoint a;
  a.StartPos = 1000;
  a.EndPos = 1400;
  a.Time = 45000.5;
  a.Reserved = {9, 9, 9, 9, 9, 9, 9, 9};  // written as zero all the same
  TRhythmPoint b;
  b.StartPos = -1;
  std::stringstream two;
  ArrToStream({a, b}, two);
  const std::string bytes = two.str();
  // 36 tag bytes plus two 24-byte points: StartPos and EndPos (4 each), Time as a double (8),
  // Reserved (8).
  ASSERT_EQ(bytes.size(), 36u + 48u);
  EXPECT_EQ(bytes.substr(36, 8), LE32(1000) + LE32(1400));
  const auto time = std::bit_cast<uint64_t>(45000.5);
  // The double's 8 bytes are its bit pattern, low 32 bits first.
  EXPECT_EQ(bytes.substr(44, 8), LE32(static_cast<uint32_t>(time)) + LE32(static_cast<uint32_t>(time >> 32)));
  EXPECT_EQ(bytes.substr(52, 8), std::string(8, '\0'));
  // The second point starts at 36 + 24 = 60.
  EXPECT_EQ(At(bytes, 60), static_cast<uint32_t>(-1));

  ASSERT_TRUE(StreamToArr(two, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].StartPos, 1000);
  EXPECT_EQ(back[0].EndPos, 1400);
  EXPECT_EQ(back[0].Time, 45000.5);
  EXPECT_EQ(back[0].Reserved, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(back[1].StartPos, -1);
}

TEST(TStreamHelperRhythms, BadLengthsLeaveTheListAlone) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const std::string tag = kRhythmsTag;
  // After the 36-byte tag the remainder must be a whole number of 24-byte points: 23 or 25 bytes
  // fail, as does a shortened tag; 36 other bytes followed by 24 zeros gives one point.
  const Case cases[] = {
      {"", false},
      {tag.substr(0, 35), false},
      {tag + std::string(23, '\0'), false},
      {tag + std::string(25, '\0'), false},
      {std::string(36, 'x') + std::string(24, '\0'), true},  // the tag is not compared
  };
  for (const auto& c : cases) {
    // Five points beforehand, so a failed read shows up as the size staying at 5.
    TRhythmPointV rhythms(5);
    auto s = In(c.bytes);
    EXPECT_EQ(StreamToArr(s, rhythms), c.ok) << c.bytes.size();
    EXPECT_EQ(rhythms.size(), c.ok ? 1u : 5u) << c.bytes.size();
  }
}

// ---- ECG blob ----

TEST(EcgBlob, TwelveLeadRecordKeepsEightLeadsAndRecomputesTheRest) {
  TSmintM twelve(kLeadCount12, TSmintV(5000));
  // Only the recorded leads get samples, each in -2000..2000; CalculateExtChannels then derives
  // the rest, as a recording would have them.
  for (int idx : kRecordedLeads12)
    for (size_t i = 0; i < 5000; ++i)
      twelve[static_cast<size_t>(idx)][i] = static_cast<int16_t>((static_cast<int>(i) * (idx + 3)) % 4001 - 2000);
  CalculateExtChannels(twelve);

  std::stringstream s;
  TSmintMatrix::ToStream(TSmintMatrix::Convert12ChannelsTo8(twelve), s);
  const std::string bytes = s.str();
  // Eight leads of 5000 two-byte samples make 80000 bytes of samples after the fixed header parts.
  EXPECT_EQ(bytes.size(), 41u + 4u + 32u + 8u * 10000u);

  auto stored = In(ZInflate(ZCompress(bytes, 2)));  // as the column holds it
  // Widening back to 12 must recompute the derived leads to exactly the values computed before
  // storing.
  EXPECT_EQ(TSmintMatrix::Convert8ChannelsTo12(TSmintMatrix::FromStream(stored)), twelve);
}

}  // namespace
}  // namespace kv
