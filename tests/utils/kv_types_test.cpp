/*
 * Checks the packed word of TChSSPointOld, the field-keeping point constructors, and the tables of
 * recorded lead indexes against the lead-name tables. The packed word is checked three ways:
 * through its raw Value, through its getters and setters, and through its stored bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kv_types.h"

namespace kv {
namespace {

// The trend blob stores the word as is: bytes 0-1 heart rate, bytes 2-3 seconds (signed).
TEST(KvTypes, ChSSPointPacksHeartRateAndSecondsIntoOneWord) {
  struct Case {
    int hr, sec;
    uint32_t word;
    uint16_t readHr;
    int16_t readSec;
  };
  // Each word is the seconds in the upper 16 bits and the ChSS value in the lower 16. For example,
  // {120, 300} gives 300 = 0x012C above and 120 = 0x0078 below, so 0x012C0078. Seconds read back
  // signed, so 0xFFFF gives -1 and 0x8000 gives -32768.
  const Case cases[] = {
      {72, 0, 0x00000048u, 72, 0},
      {120, 300, 0x012C0078u, 120, 300},
      {65535, -1, 0xFFFFFFFFu, 65535, -1},
      {60, -32768, 0x8000003Cu, 60, -32768},
  };
  for (const auto& c : cases) {
    const TChSSPointOld p = CreateChSSPointOld(c.hr, c.sec);
    EXPECT_EQ(p.Value, c.word) << c.hr << "/" << c.sec;
    EXPECT_EQ(p.GetChSS(), c.readHr);
    EXPECT_EQ(p.GetSec(), c.readSec);
    // Copying the object's first four bytes and pairing bytes 0 and 1 low-first ties the layout to
    // the blob described above, not only to the getters.
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.readHr);
  }

  // The setters must change only their own 16-bit half. SetSec with a negative value must not
  // spill into the ChSS half, and the reverse must hold too.
  TChSSPointOld p = CreateChSSPointOld(80, 10);
  p.SetSec(-5);
  EXPECT_EQ(p.GetChSS(), 80);  // the other half stays
  p.SetChSS(90);
  EXPECT_EQ(p.GetSec(), -5);
}

TEST(KvTypes, PointConstructorsKeepTheirFields) {
  const TPowerPoint pw = CreatePowerPoint(150, 0.25);
  EXPECT_EQ(pw.Power, 150);
  EXPECT_DOUBLE_EQ(pw.Time, 0.25);
  const TArterialPressurePoint ap = CreateArterialPressurePoint(140, 90, 0.5);
  EXPECT_EQ(ap.Systolic, 140);
  EXPECT_EQ(ap.Diastolic, 90);
  EXPECT_DOUBLE_EQ(ap.Time, 0.5);
}

TEST(KvTypes, RecordedLeadsAreTheIndependentOnes) {
  std::string names;
  // The entries of kRecordedLeads12 are indexes into kLeadNames12. Only these leads are recorded;
  // the rest are derived from them.
  for (int idx : kRecordedLeads12) names += std::string(kLeadNames12[static_cast<size_t>(idx)]) + " ";
  EXPECT_EQ(names, "I III V1 V2 V3 V4 V5 V6 ");
  EXPECT_STREQ(kLeadNamesNehb[kRecordedLeadsNehb[0]], "D");
  EXPECT_STREQ(kLeadNamesNehb[kRecordedLeadsNehb[1]], "I");
}

}  // namespace
}  // namespace kv
