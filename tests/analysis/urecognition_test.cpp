#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_testing.h"
#include "kv_utils.h"
#include "uCorrelator.h"
#include "uMeasureRun.h"
#include "uRecognition.h"

namespace kv {
namespace {

// A bell-shaped wave of a synthetic complex: amplitude in counts (negative = upward), centre
// index and width in samples.
struct TBell {
  double Ampl, Mu, Sigma;
};

// Sums the bells over 500 samples and rounds each sample to int16, so overlapping waves add. For
// example, the R bell {-600, 250, 4} gives -600 at index 250 and -600·exp(-0.5) ≈ -364 at index
// 254, one sigma away.
TSmintV MakeComplex(const std::vector<TBell>& waves) {
  TSmintV c(500);
  for (int i = 0; i < 500; ++i) {
    double v = 0;
    for (const TBell& w : waves) v += w.Ampl * std::exp(-0.5 * std::pow((i - w.Mu) / w.Sigma, 2));
    c[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
  }
  return c;
}

const TBell kP{-60, 170, 8};
const TBell kT{-150, 400, 18};
// The positive bells at 238 and 262 dip below the baseline, because values grow downward. With the
// tall negative bell at 250, they should come out as a small q, a tall R and a small s: "qRs".
const std::vector<TBell> kQRs = {kP, {40, 238, 3}, {-600, 250, 4}, {150, 262, 3}, kT};

// The rule-based method, which these tests are about (the default is the wavelet delineation).
TRecognOptions RuleBased() {
  TRecognOptions opts;
  opts.Method = 0;
  return opts;
}

// Recognises one complex as lead II at the given rate.
TFRD RecogniseII(const TSmintV& complex, int chss = 75) {
  TSmintM complexes(2);
  complexes[leadII] = complex;
  TFRD frd;
  frd.ChSS = chss;
  Recognition_MainProc(complexes, 500, 250, 12, frd, nullptr, RuleBased());
  return frd;
}

// Reads at most 8 characters or up to the first NUL, so an unterminated QRSType still gives a
// bounded string.
std::string Letters(const TWavePoints& p) { return std::string(p.QRSType.data(), strnlen(p.QRSType.data(), 8)); }

TEST(Recognition, TimeAndIndexMappingAndBends) {
  TWavePoints p;
  p.Center = 250;
  // Times count from the P onset, and TCenter is the R peak's time on that scale. With Center 250
  // and TCenter 0.2 s, index 150 maps to time 0, which means 0.002 s per sample.
  p.TCenter = 0.2f;
  for (const int x : {0, 150, 250, 333, 499}) EXPECT_EQ(TimeToIndex(p, IndexToTime(p, x)), x);
  EXPECT_FLOAT_EQ(IndexToTime(p, 150), 0.0f);  // the P onset 100 samples before the R peak
  EXPECT_EQ(TimeToIndex(p, 0.0f), 150);

  const TSmintV c = {5, 9, 9, -3, -3, 7, 0};
  // Tracing the numbers: 3 − 5 = −2 is clamped to 0 and 3 + 50 = 53 is clamped to 6, giving 7
  // samples.
  const TPosSpan span = TimeToPosition(c, 3, -0.01f, 0.1f);  // 5 before, 50 after: clamped
  EXPECT_EQ(span.First, 0);
  EXPECT_EQ(span.Last, 6);
  EXPECT_EQ(span.Count, 7);
  EXPECT_EQ(Find_Bend(c, 0, 0, 0, 6), 1);   // highest, the earlier of two
  EXPECT_EQ(Find_Bend(c, 0, 1, 0, 6), 3);   // lowest, the earlier of two
  EXPECT_EQ(Find_Bend(c, 5, 2, 0, 6), 3);   // farthest from 5
  EXPECT_EQ(Find_Bend(c, 0, 0, 6, 4), 5);   // a reversed span is read forward
  EXPECT_EQ(Find_Bend({}, 0, 0, 0, 6), -1);

  // Each entry is the difference from the entry `step` places earlier, and the first `step`
  // entries are 0. With step 2: 9 − 1 = 8 and 16 − 4 = 12.
  EXPECT_EQ(lf_DoDifferentArr({1, 4, 9, 16}, 1), (TIntV{0, 3, 5, 7}));
  EXPECT_EQ(lf_DoDifferentArr({1, 4, 9, 16}, 2), (TIntV{0, 0, 8, 12}));
}

TEST(Recognition, NormalComplexGivesOrderedPointsAndUpwardPositiveAmplitudes) {
  const TFRD frd = RecogniseII(MakeComplex(kQRs));
  const TWavePoints& p = frd.Points[leadII];
  const TWaveMeasures& m = frd.Measures[leadII];
  EXPECT_EQ(p.Center, 250);
  EXPECT_EQ(p.Lead, leadII);
  EXPECT_EQ(Letters(p), "qRs");
  EXPECT_EQ(p.Flags, kWaveQ | kWaveR | kWaveS | kWaveT);
  // P onset before the P peak (index 170), P end after it.
  EXPECT_GT(p.TCenter, 0.16f);
  EXPECT_LT(p.TCenter, 0.24f);
  EXPECT_GT(TimeToIndex(p, p.PEnd), 170);
  EXPECT_LT(TimeToIndex(p, p.PEnd), 200);
  // The boundaries must come out in time order from the P end to the T end. No wave may be placed
  // before the one it follows.
  const float times[] = {p.PEnd, p.QRSOnset, p.QEnd, p.REnd, p.SEnd, p.JPoint, p.IPoint, p.TEnd};
  EXPECT_TRUE(std::is_sorted(std::begin(times), std::end(times)));
  EXPECT_NEAR(TimeToIndex(p, p.RPeak), 250, 1);
  EXPECT_NEAR(TimeToIndex(p, p.TPeak), 400, 2);
  EXPECT_GT(TimeToIndex(p, p.TEnd), 400);
  EXPECT_GT(m.AmplR, 25.0f);  // 600 counts above the baseline, 3 mV
  EXPECT_LT(m.AmplS, 0.0f);
  EXPECT_LT(m.AmplQ, 0.0f);
  EXPECT_GT(m.AmplP, 0.0f);
  EXPECT_GT(m.AmplT, 0.0f);
  // LenPQ equals the QRS onset time itself, because times are counted from the P onset.
  EXPECT_FLOAT_EQ(m.LenPQ, p.QRSOnset);
  EXPECT_FLOAT_EQ(m.LenQRS, m.LenQ + m.LenR + m.LenS);
  EXPECT_FLOAT_EQ(m.LenT, p.TEnd - p.IPoint);
  EXPECT_FLOAT_EQ(m.AmplST, AmplitudeAt(MakeComplex(kQRs), p, p.IPoint, RecognAmplScale()));
  // QT, the QRS swing and SPS as the review writes them back.
  EXPECT_FLOAT_EQ(m.LenQT, p.TEnd - p.QRSOnset);
  EXPECT_GT(m.LenQT, 0.25f);
  EXPECT_FLOAT_EQ(m.AmplQRS, m.AmplR - std::min(m.AmplQ, m.AmplS));
  // SPS is QT as a percentage of the RR interval. At 75 per minute, RR is 60/75 = 0.8 s.
  EXPECT_FLOAT_EQ(frd.SPS, m.LenQT * 100.0f / (60.0f / 75.0f));
  // Leads without a complex keep zeros.
  EXPECT_EQ(frd.Points[leadI].Center, 0);
  EXPECT_EQ(frd.Points[leadI].Flags, 0);
}

TEST(Recognition, WithoutPTimesCountFromTheRPeak) {
  std::vector<TBell> waves = kQRs;
  waves.erase(waves.begin());  // no P wave
  const TFRD frd = RecogniseII(MakeComplex(waves));
  const TWavePoints& p = frd.Points[leadII];
  const TWaveMeasures& m = frd.Measures[leadII];
  // Without a P wave, TCenter stays 0, so times count from the R peak instead. RPeak therefore
  // lies near 0 and the QRS onset is negative.
  EXPECT_EQ(p.TCenter, 0.0f);
  EXPECT_EQ(m.LenP, 0.0f);
  EXPECT_EQ(m.AmplP, 0.0f);
  EXPECT_LT(m.LenPQ, 0.0f);  // the QRS onset lies before the R peak
  EXPECT_GT(m.LenPQ, -0.05f);
  EXPECT_EQ(Letters(p), "qRs");
  EXPECT_NEAR(p.RPeak, 0.0f, 0.003f);
}

TEST(Recognition, QrsLettersOfSyntheticComplexes) {
  const struct {
    const char* Name;
    std::vector<TBell> Waves;
    const char* Letters;
    int Flags;
  } cases[] = {
      {"R", {kP, {-600, 250, 5}, kT}, "R", kWaveR},
      {"Rs", {kP, {-240, 250, 4}, {40, 262, 3}, kT}, "Rs", kWaveR | kWaveS},
      {"rS", {kP, {-100, 244, 3}, {500, 256, 4}, kT}, "rS", kWaveR | kWaveS},
      {"Q", {kP, {400, 250, 5}, kT}, "Q", kWaveQ},
      {"rSR'", {kP, {-150, 238, 3}, {400, 250, 4}, {-300, 262, 3}, kT}, "rSR\"", kWaveR | kWaveS | kWaveR2},
  };
  // The second R is written with a '"' after its letter in the expected strings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWavePoints p = RecogniseII(MakeComplex(c.Waves)).Points[leadII];
    EXPECT_EQ(Letters(p), c.Letters);
    // Every case includes kT, so the T flag is always added to the expected flags.
    EXPECT_EQ(p.Flags, c.Flags | kWaveT);
  }
}

TEST(Recognition, QrsLettersFromAmplitudes) {
  const struct {
    int Flags;
    float Q, R, S, R2, S2;
    const char* Letters;
  } cases[] = {
      {kWaveR | kWaveS, 0, 12, -2, 0, 0, "Rs"},  // threshold 3.6
      {kWaveQ | kWaveR | kWaveS, -3, 12, -5, 0, 0, "qRS"},
      {kWaveQ | kWaveS, -8, 0, -7, 0, 0, "QS"},
      {kWaveR | kWaveS | kWaveR2, 0, 2, -10, 6, 0, "rSR\""},
      {kWaveQ | kWaveR | kWaveS | kWaveR2 | kWaveS2, -1, 10, -9, 2, -4, "qRSr\"S\""},
      {0, 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TWavePoints p;
    p.Flags = c.Flags;
    // The buffer is pre-filled with 'x'. The call must therefore overwrite the letters and
    // terminate them itself, which the back() check confirms.
    p.QRSType.fill('x');
    TWaveMeasures m;
    m.AmplQ = c.Q, m.AmplR = c.R, m.AmplS = c.S, m.AmplR2 = c.R2, m.AmplS2 = c.S2;
    // The cases expect case by relative size. In the first case, 30% of R's 12 is 3.6: S at −2
    // falls below it and becomes 's', while in the second case S at −5 stays 'S'. Zero flags must
    // give an empty string.
    lf_FindQRSType(p, m);
    EXPECT_EQ(Letters(p), c.Letters);
    EXPECT_EQ(p.QRSType.back(), '\0');
  }
}

TEST(Recognition, QrsPeaksNeedMoreThanFifteenCountsAndToStandOut) {
  // A 12-count bell falls below the 15-count floor, and a flat line at 300 has no peak standing
  // out. In both cases the first peak slot stays 0.
  EXPECT_EQ(lf_ScrutinizeQRSrange(MakeComplex({{-12, 250, 4}}), 250, leadII)[0], 0);
  EXPECT_EQ(lf_ScrutinizeQRSrange(TSmintV(500, 300), 250, leadII)[0], 0);
  const auto peaks = lf_ScrutinizeQRSrange(MakeComplex({{-200, 250, 4}}), 250, leadII);
  EXPECT_NEAR(peaks[0], 250, 2);
  EXPECT_EQ(peaks[1], 0);
}

TEST(Recognition, SteepestSlopeTiesKeepTheLaterSample) {
  // The return from an S peak (200 at 100) falls by 10 twice, at 107 and at 111, flat between:
  // the steepest return is the later of the two, so the S end lies after it.
  TSmintV c(300, 0);
  // The S peak is a ramp that rises from 100 at index 90 to 200 at index 100. Because values grow
  // downward, this is the S wave's apex.
  for (int i = 90; i <= 100; ++i) c[i] = static_cast<int16_t>(100 + (i - 90) * 10);
  const int16_t tail[] = {190, 180, 170, 160, 150, 150, 140, 140, 140, 140};
  for (int i = 0; i < 10; ++i) c[101 + i] = tail[i];
  for (int i = 111; i < 300; ++i) c[i] = 130;
  TWavePoints p;
  p.Center = 150;
  lf_Scrutinize_S(c, p, 100);
  EXPECT_EQ(TimeToIndex(p, p.SEnd), 112);
}

// An upright T wave on a depressed ST segment (a stress test's ischaemic ECG): the T amplitude is
// the T wave's apex, positive, whichever method delineates the complex and wherever the isoline
// falls a few counts either way; the ST level stays depressed.
TEST(Recognition, AnUprightTOnADepressedStIsPositive) {
  // Method 0 is the rule-based delineation and 1 the other method. Each is run with the pre-QRS
  // isoline moved by −5, 0 and +5 counts.
  for (const int method : {0, 1}) {
    for (const int shift : {-5, 0, 5}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", isoline shifted by " << shift);
      // ST depressed by 0.12 mV (24 counts; values grow downward) from the S wave into the T wave,
      // whose apex stands about 0.11 mV above the isoline: the ST lies further from the isoline.
      std::vector<TBell> waves = {kP, {40, 238, 3}, {-600, 250, 4}, {150, 262, 3}, {-30, 400, 18}};
      TSmintV c = MakeComplex(waves);
      for (int i = 0; i < 500; ++i) {
        // The ST offset is 0 before 268. It ramps to 24 counts by 285, holds through 359, ramps
        // back to 0 by 420 and is 0 after that.
        const double st = i < 268 ? 0 : i < 285 ? 24.0 * (i - 268) / 17 : i < 360 ? 24 : i < 420 ? 24.0 * (420 - i) / 60 : 0;
        // The shift is added only before index 240, so it moves just the P wave and the baseline
        // ahead of the QRS.
        c[static_cast<size_t>(i)] = static_cast<int16_t>(c[static_cast<size_t>(i)] + std::lround(st) + (i < 240 ? shift : 0));
      }
      TSmintM complexes(2);
      complexes[leadII] = c;
      TFRD frd;
      frd.ChSS = 75;
      TRecognOptions opts = RuleBased();
      opts.Method = method;
      Recognition_MainProc(complexes, 500, 250, 12, frd, nullptr, opts);
      const TWaveMeasures& m = frd.Measures[leadII];
      EXPECT_GT(m.AmplT, 0.3f);
      EXPECT_LT(m.AmplST, 0.0f);
    }
  }
}

TEST(Recognition, JAndIPointsByRate) {
  const struct {
    int Flags;
    float Delay;  // J after the end of the last wave
  } lastWave[] = {{kWaveQ, 0.010f}, {kWaveR, 0.012f}, {kWaveR | kWaveS, 0.010f},
                  {kWaveR | kWaveS | kWaveR2, 0.012f}, {kWaveR | kWaveS | kWaveR2 | kWaveS2, 0.010f}};
  for (const auto& c : lastWave) {
    for (const auto& [chss, offset] : {std::pair{150, 0.05f}, {40, 0.07f}, {95, 0.06f}}) {
      TWavePoints p;
      p.Flags = c.Flags | kWaveT;
      p.QEnd = 0.1f, p.REnd = 0.2f, p.SEnd = 0.3f, p.R2End = 0.4f, p.S2End = 0.5f;
      // The J delay counts from the end of the last flagged wave, taken in the order S2, R2, S, R,
      // Q. The expected delay is 0.012 s after an R or R2 end and 0.010 s after the others.
      const float end = c.Flags & kWaveS2 ? p.S2End
                        : c.Flags & kWaveR2 ? p.R2End
                        : c.Flags & kWaveS  ? p.SEnd
                        : c.Flags & kWaveR  ? p.REnd
                                            : p.QEnd;
      lf_Scrutinize_STsigment(p, chss);
      EXPECT_NEAR(p.JPoint - end, c.Delay, 1e-6f) << c.Flags;
      EXPECT_NEAR(p.IPoint - p.JPoint, offset, 1e-6f) << chss;
    }
  }
  // The whole recognition: point I 25 samples after J at 150 per minute, 35 at 40.
  const TSmintV c = MakeComplex(kQRs);
  const TWavePoints fast = RecogniseII(c, 150).Points[leadII];
  const TWavePoints slow = RecogniseII(c, 40).Points[leadII];
  EXPECT_FLOAT_EQ(fast.JPoint, slow.JPoint);
  // At 150 per minute, 0.05 s is 25 samples. At 40 per minute, 0.07 s is 35 samples, as checked on
  // the next line.
  EXPECT_EQ(TimeToIndex(fast, fast.IPoint) - TimeToIndex(fast, fast.JPoint), 25);
  EXPECT_EQ(TimeToIndex(slow, slow.IPoint) - TimeToIndex(slow, slow.JPoint), 35);
}

TEST(Recognition, AxisFollowsLeadsIAndIII) {
  const struct {
    int I, III, Alpha;
  } cases[] = {{5, 5, 60},       {0, 0, -90},      {-15, 0, -150},  {-5, 0, -150},  {5, 0, 30},
               {20, 0, 30},      {-15, 10, 169},   {-10, 10, 150},  {-5, 10, 120},  {0, 10, 90},
               {5, 10, 71},      {10, 10, 60},     {20, 10, 49},    {0, -15, -90},  {10, -5, 0}};
  for (const auto& c : cases) EXPECT_EQ(AxisAngle(c.I, c.III), c.Alpha) << c.I << " " << c.III;

  TFRD frd;
  frd.Points[leadI].Flags = kWaveR | kWaveS;
  frd.Measures[leadI].AmplR = 7.4f;
  frd.Measures[leadI].AmplS = -2.6f;  // sum 4.8 -> 5
  frd.Points[leadIII].Flags = kWaveR;
  frd.Measures[leadIII].AmplR = 5.2f;
  frd.Measures[leadIII].AmplS = -30.0f;  // S absent: not counted
  // In lead I, R + S = 7.4 − 2.6 = 4.8, which rounds to 5. In lead III only R counts, 5.2, which
  // rounds to 5. AxisAngle(5, 5) gives 60.
  FindAlpha(frd);
  EXPECT_EQ(frd.Alpha, 60);
  frd.Measures[leadI].AmplR = 40.0f;  // sums beyond +20 are clamped
  frd.Points[leadIII].Flags = 0;
  FindAlpha(frd);
  EXPECT_EQ(frd.Alpha, AxisAngle(20, 0));
}

TEST(Recognition, EmptyFlatAndShortComplexesGiveClearedLeads) {
  TSmintM complexes = {TSmintV{}, TSmintV(500, 100), TSmintV(7, -5), MakeComplex(kQRs)};
  TFRD frd;
  frd.ChSS = 60;
  frd.ChSSMin = 55;
  frd.ChSSMax = 65;
  frd.Measures[leadV6].LenP = 1;  // stale values are cleared
  frd.Points[leadV6].Flags = 4;
  Recognition_MainProc(complexes, 500, 250, 12, frd, nullptr, RuleBased());
  EXPECT_EQ(frd.Points[leadI].Center, 0);  // no complex: untouched zeros
  for (const int lead : {leadII, leadIII}) {
    SCOPED_TRACE(lead);
    EXPECT_EQ(frd.Points[lead].Center, 250);
    EXPECT_EQ(frd.Points[lead].Lead, lead);
    EXPECT_EQ(frd.Points[lead].Flags, 0);
    EXPECT_EQ(frd.Points[lead].QRSType[0], '\0');
    EXPECT_EQ(frd.Measures[lead].LenQRS, 0.0f);
    EXPECT_EQ(frd.Measures[lead].AmplT, 0.0f);
  }
  // A flat complex takes its own level, 100, as the isoline.
  EXPECT_EQ(frd.Points[leadII].Isoline, 100);
  EXPECT_EQ(Letters(frd.Points[leadAVR]), "qRs");
  EXPECT_EQ(frd.Measures[leadV6].LenP, 0.0f);
  EXPECT_EQ(frd.Points[leadV6].Flags, 0);
  // The recognition leaves the rate range as it was given.
  EXPECT_EQ(frd.ChSSMin, 55);
  EXPECT_EQ(frd.ChSSMax, 65);
  // A lead count of 2 leaves the third complex alone; odd lengths and centres never fault.
  Recognition_MainProc(complexes, 500, 250, 2, frd, nullptr, RuleBased());
  EXPECT_EQ(frd.Points[leadIII].Center, 0);
  // The centres 9999 and −40 lie outside the 500 samples, and the last call passes no complexes at
  // all. None of them may fault.
  Recognition_MainProc({MakeComplex(kQRs)}, 500, 9999, 12, frd, nullptr, RuleBased());
  Recognition_MainProc({MakeComplex(kQRs)}, 500, -40, 12, frd, nullptr, RuleBased());
  Recognition_MainProc({}, 0, 0, 12, frd, nullptr, RuleBased());
  EXPECT_EQ(frd.Points[leadI].Flags, 0);
}

TEST(Recognition, CorrelatorPointsReplaceTheRulesOnlyWhenSwitchedOn) {
  const TSmintV c = MakeComplex(kQRs);
  TWavePoints taught = RecogniseII(c).Points[leadII];
  taught.JPoint += 0.02f;  // an operator's correction
  TCorrelator correlator;
  // Trains on points taken at 75 per minute whose J point has been moved 0.02 s (10 samples)
  // later.
  ASSERT_TRUE(correlator.Train(c, taught, 75));

  TSmintM complexes(2);
  complexes[leadII] = c;
  TFRD frd;
  frd.ChSS = 80;
  TRecognOptions opts = RuleBased();
  // At 80 per minute the stored pattern is used, so J is placed at the taught time. AmplJ must
  // then be measured at that same time.
  Recognition_MainProc(complexes, 500, 250, 12, frd, &correlator, opts);
  EXPECT_FLOAT_EQ(frd.Points[leadII].JPoint, taught.JPoint);
  EXPECT_FLOAT_EQ(frd.Measures[leadII].AmplJ, AmplitudeAt(c, taught, taught.JPoint, RecognAmplScale()));
  // With the switch off, the rules place J again, 0.02 s before the taught time.
  opts.UseCorrelator = false;
  Recognition_MainProc(complexes, 500, 250, 12, frd, &correlator, opts);
  EXPECT_NEAR(frd.Points[leadII].JPoint, taught.JPoint - 0.02f, 1e-6f);
  opts.UseCorrelator = true;
  frd.ChSS = 120;  // beyond the rate tolerance of the stored pattern
  Recognition_MainProc(complexes, 500, 250, 12, frd, &correlator, opts);
  EXPECT_NE(frd.Points[leadII].JPoint, taught.JPoint);
}

TEST(Recognition, DerivedValuesAndReportList) {
  TWavePoints p;
  p.Flags = kWaveQ | kWaveR | kWaveS2;
  TWaveMeasures m;
  m.LenQ = -0.01f, m.LenR = 0.03f, m.LenS = 0.5f, m.LenS2 = 0.02f;
  // Only flagged waves count, and a negative length adds its magnitude: 0.01 + 0.03 + 0.02 = 0.06.
  // The unflagged S length of 0.5 is ignored.
  EXPECT_FLOAT_EQ(gf_Find_QRS_length(p, m), 0.06f);

  TFRD frd;
  frd.Measures[leadII].LenQT = 0.4f;
  frd.ChSS = 75;
  gf_Find_SPS(frd);
  // 0.4 × 100 / (60/75) = 50. A rate of 0 gives 0 rather than a division by zero.
  EXPECT_FLOAT_EQ(frd.SPS, 50.0f);
  frd.ChSS = 0;
  gf_Find_SPS(frd);
  EXPECT_EQ(frd.SPS, 0.0f);

  frd.ChSS = 72, frd.ChSSMin = 65, frd.ChSSMax = 80, frd.SPS = 41.26f, frd.Alpha = -30;
  frd.Points[leadII].Flags = kWaveQ | kWaveR | kWaveT;
  frd.Points[leadII].TCenter = 0.16f;
  frd.Measures[leadII].LenP = 0.1f;
  frd.Measures[leadII].AmplR = 12.345f;
  frd.Measures[leadII].AmplQRS = 13.0f;
  frd.Measures[leadI].LenP = 9;  // other leads are not listed
  std::vector<std::string> list;
  // The ',' separator is used in the numbers. Lengths and amplitudes get two decimals (12.345 →
  // "12,35"), SPS gets one, and only lead II is listed.
  FRDToList(frd, list, ',');
  ASSERT_EQ(list.size(), 18u);
  EXPECT_EQ(list[0], "LEN_P=0,10");
  EXPECT_EQ(list[6], "LEN_QT=0,40");
  EXPECT_EQ(list[10], "AMPL_R=12,35");
  EXPECT_EQ(list[14], "AMPL_QRS=13,00");
  EXPECT_EQ(list[15], "ChSS=72 [65-80]");
  EXPECT_EQ(list[16], "SPS=41,3 [40..46]");
  EXPECT_EQ(list[17], "ALPHA=-30");
  frd.SPSAltNorm = true;
  list.clear();
  FRDToList(frd, list);
  // The default separator is '.', and SPSAltNorm swaps the norm range from [40..46] to [42..45].
  EXPECT_EQ(list[16], "SPS=41.3 [42..45]");
}

// A measure the recognition did not make is listed as a dash, never as 0.
TEST(Recognition, ReportListShowsADashForWhatWasNotFound) {
  TFRD full;
  full.ChSS = 60;
  TWavePoints& p = full.Points[leadII];
  p.Flags = kWaveQ | kWaveR | kWaveS | kWaveT;
  p.TCenter = 0.2f;
  TWaveMeasures& m = full.Measures[leadII];
  m.LenP = 0.1f, m.LenPQ = 0.16f, m.LenQT = 0.38f, m.AmplQRS = 14.0f;
  full.SPS = 38.0f;
  const std::string dash = kNoValue;
  struct TCase {
    const char* Name;
    void (*Change)(TFRD&);
    std::vector<std::string> Dashed;
  } cases[] = {
      {"everything found", [](TFRD&) {}, {}},
      {"no P wave", [](TFRD& f) { f.Points[leadII].TCenter = 0; }, {"LEN_P", "LEN_PQ", "AMPL_P"}},
      {"no Q or S", [](TFRD& f) { f.Points[leadII].Flags = kWaveR | kWaveT; },
       {"LEN_Q", "LEN_S", "AMPL_Q", "AMPL_S"}},
      {"no T end", [](TFRD& f) { f.Points[leadII].Flags &= ~kWaveT; },
       {"LEN_T", "LEN_QT", "AMPL_T", "SPS"}},
      {"stored before QT was measured", [](TFRD& f) { f.Measures[leadII].LenQT = 0, f.Measures[leadII].AmplQRS = 0, f.SPS = 0; },
       {"LEN_QT", "AMPL_QRS", "SPS"}},
      {"no QRS in lead II", [](TFRD& f) { f.Points[leadII].Flags = 0; },
       {"LEN_P", "LEN_PQ", "LEN_Q", "LEN_R", "LEN_S", "LEN_T", "LEN_QT", "LEN_QRS", "AMPL_P", "AMPL_Q",
        "AMPL_R", "AMPL_S", "AMPL_ST", "AMPL_T", "AMPL_QRS", "SPS"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFRD frd = full;
    c.Change(frd);
    std::vector<std::string> list;
    FRDToList(frd, list);
    for (const std::string& line : list) {
      const std::string name = line.substr(0, line.find('='));
      const std::string value = line.substr(line.find('=') + 1);
      const bool dashed = std::find(c.Dashed.begin(), c.Dashed.end(), name) != c.Dashed.end();
      // ChSS and ALPHA never carry a dash, so they are skipped. For every other line, the value
      // starts with the dash exactly when its name is in the case's list.
      if (name == "ChSS" || name == "ALPHA") continue;
      EXPECT_EQ(value.rfind(dash, 0) == 0, dashed) << line;
    }
  }
}

// Median offsets (samples) of lead II boundaries from their QRS peak in an annotation file.
std::map<std::string, double> AnnotatedOffsets(const std::string& fileName) {
  const std::vector<std::pair<int, char>> seq = testing::LeadIIMarks(fileName);
  std::map<std::string, std::vector<int>> all;
  // A normal beat is an 'N' mark enclosed by '(' and ')'. Its QRS onset and end are stored as
  // offsets from the N sample.
  for (size_t i = 1; i + 1 < seq.size(); ++i) {
    if (seq[i].second != 'N' || seq[i - 1].second != '(' || seq[i + 1].second != ')') continue;
    const int r = seq[i].first;
    all["QRSOnset"].push_back(seq[i - 1].first - r);
    all["QRSEnd"].push_back(seq[i + 1].first - r);
    // A P onset is counted only when the beat's QRS '(' is preceded by a 'p' mark, with that P
    // wave's own '(' one mark earlier.
    if (i >= 4 && seq[i - 3].second == 'p' && seq[i - 4].second == '(') all["POnset"].push_back(seq[i - 4].first - r);
    // A T wave is counted only when the QRS ')' is followed by a T '(' (its onset), a 't' and a
    // closing ')', which is its end.
    if (i + 4 < seq.size() && seq[i + 3].second == 't' && seq[i + 4].second == ')') {
      all["TOnset"].push_back(seq[i + 2].first - r);
      all["TEnd"].push_back(seq[i + 4].first - r);
    }
  }
  std::map<std::string, double> med;
  // The median of each boundary's offsets over all beats is kept, so a few odd beats do not move
  // the reference.
  for (const auto& [name, v] : all) med[name] = testing::Median(v);
  return med;
}

TEST(Recognition, RealRecordLeadIIAgreesWithTheCardiologists) {
  const TSmintM leads = ReadCSV(std::string(KALVO_TEST_DATA) + "/1.csv", false);
  ASSERT_EQ(leads.size(), 12u);
  const TMeasureResult r = MeasureFragment(leads, 0, kMeasureMaxLength, nullptr);
  ASSERT_EQ(r.Complexes[leadII].size(), 500u);
  const auto ref = AnnotatedOffsets(std::string(KALVO_TEST_DATA) + "/1.ann");
  // All five boundaries must appear in the annotation: P onset, QRS onset and end, and T onset and
  // end.
  ASSERT_EQ(ref.size(), 5u);

  const TWavePoints& p = r.FRD.Points[leadII];
  EXPECT_GE(r.FRD.ChSS, 40);
  EXPECT_LE(r.FRD.ChSS, 50);
  EXPECT_TRUE(p.Flags & kWaveR);
  EXPECT_GT(p.TCenter, 0.0f);
  // Converts a recognition time to samples relative to the R peak index, the same frame as the
  // annotation offsets.
  auto offset = [&](float t) { return TimeToIndex(p, t) - p.Center; };
  // Time 0 on the recognition's scale is the P onset.
  EXPECT_NEAR(offset(0.0f), ref.at("POnset"), 25);       // 50 ms
  EXPECT_NEAR(offset(p.QRSOnset), ref.at("QRSOnset"), 10);  // 20 ms
  EXPECT_NEAR(offset(p.JPoint), ref.at("QRSEnd"), 25);
  EXPECT_GE(offset(p.TEnd), ref.at("TOnset"));  // within the annotated T wave
  EXPECT_LE(offset(p.TEnd), ref.at("TEnd"));
  // The record must give a delineated complex in every one of the 12 leads, not just lead II.
  for (int lead = 0; lead < 12; ++lead) EXPECT_NE(r.FRD.Points[lead].Flags, 0) << lead;
}

}  // namespace
}  // namespace kv
