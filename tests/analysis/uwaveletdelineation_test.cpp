#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "analysis_testing.h"
#include "kv_config.h"
#include "kv_inifile.h"
#include "kv_utils.h"
#include "uMeasureRun.h"
#include "uRecognition.h"
#include "uWaveletDelineation.h"

namespace kv {
namespace {

// A bell-shaped wave: amplitude in counts (negative = upward), centre and width in samples;
// SigmaAfter, when set, is the width after the centre (an asymmetric wave).
struct TBell {
  double Ampl, Mu, Sigma;
  double SigmaAfter = 0;
  double Fall() const { return SigmaAfter > 0 ? SigmaAfter : Sigma; }
};

// A boundary of a bell lies where it has fallen to between 14 % and 0.2 % of its height: 2 to
// 3.5 widths from its centre, before it (onset) or after it (end). (The method's thresholds for
// the ends of P and T sit nearer the wave than those of the onsets.)
void ExpectOnset(int index, const TBell& b) {
  EXPECT_LE(index, b.Mu - 2.0 * b.Sigma);
  EXPECT_GE(index, b.Mu - 3.5 * b.Sigma);
}
void ExpectEnd(int index, const TBell& b) {
  EXPECT_GE(index, b.Mu + 2.0 * b.Sigma);
  EXPECT_LE(index, b.Mu + 3.5 * b.Sigma);
}

TSmintV MakeComplex(const std::vector<TBell>& waves) {
  TSmintV c(500);
  for (int i = 0; i < 500; ++i) {
    double v = 0;
    for (const TBell& w : waves) v += w.Ampl * std::exp(-0.5 * std::pow((i - w.Mu) / (i > w.Mu ? w.Fall() : w.Sigma), 2));
    c[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
  }
  return c;
}

const TBell kP{-60, 170, 8};
const TBell kQ{90, 237, 4};
const TBell kR{-600, 250, 4};
const TBell kS{150, 263, 4};
const TBell kT{-150, 400, 18};

// The complexes of one snapshot recognised by a method, without patterns.
TFRD Recognise(const TSmintM& complexes, int method, int chss = 75) {
  TFRD frd;
  frd.ChSS = chss;
  TRecognOptions opts;
  opts.UseCorrelator = false;
  opts.Method = method;
  Recognition_MainProc(complexes, 500, 250, 12, frd, nullptr, opts);
  return frd;
}

TFRD RecogniseII(const TSmintV& complex, int method, int chss = 75) {
  TSmintM complexes(2);
  complexes[leadII] = complex;
  return Recognise(complexes, method, chss);
}

int Index(const TWavePoints& p, float t) { return TimeToIndex(p, t); }
std::string Letters(const TWavePoints& p) { return std::string(p.QRSType.data(), strnlen(p.QRSType.data(), 8)); }

// Boundaries of complexes with known waves.
struct TCase {
  const char* Name;
  std::vector<TBell> Waves;
  TBell First, Last;  // the outer QRS waves
  bool HasP, HasT;
  const char* Letters;
};

TEST(WaveletDelineation, SyntheticComplexesWithKnownBoundaries) {
  const TBell wideR{-500, 250, 9}, wideS{250, 278, 9};
  const TBell slurR{-500, 245, 7}, slur{-150, 262, 5};
  const TCase cases[] = {
      {"normal qRs", {kP, kQ, kR, kS, kT}, kQ, kS, true, true, "qRs"},
      {"wide RS", {kP, wideR, wideS, kT}, wideR, wideS, true, true, "RS"},
      {"flat T", {kP, kQ, kR, kS}, kQ, kS, true, false, "qRs"},
      {"missing P", {kQ, kR, kS, kT}, kQ, kS, false, true, "qRs"},
      // A slurred downstroke (two modulus maxima of one sign, as in a bundle branch block):
      // the QRS ends after the slur, not at the notch.
      {"slurred R", {kP, slurR, slur, kT}, slurR, slur, true, true, "R"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFRD frd = RecogniseII(MakeComplex(c.Waves), 1);
    const TWavePoints& p = frd.Points[leadII];
    const TWaveMeasures& m = frd.Measures[leadII];
    EXPECT_EQ(Letters(p), c.Letters);
    ExpectOnset(Index(p, p.QRSOnset), c.First);
    ExpectEnd(Index(p, p.JPoint), c.Last);
    EXPECT_NEAR(m.LenQRS, p.JPoint - p.QRSOnset, 1e-6);
    if (c.HasP) {
      ExpectOnset(Index(p, 0.0f), kP);
      ExpectEnd(Index(p, p.PEnd), kP);
      EXPECT_NEAR(Index(p, p.PPeak), 170, 2);
      EXPECT_GT(m.AmplP, 0.0f);
    } else {
      EXPECT_EQ(p.TCenter, 0.0f);
      EXPECT_EQ(m.LenP, 0.0f);
      EXPECT_LT(m.LenPQ, 0.0f);  // times count from the R peak
    }
    if (c.HasT) {
      EXPECT_TRUE(p.Flags & kWaveT);
      ExpectEnd(Index(p, p.TEnd), kT);
      EXPECT_NEAR(Index(p, p.TPeak), 400, 2);
      EXPECT_GT(m.AmplT, 0.0f);
    } else {
      EXPECT_FALSE(p.Flags & kWaveT);
      EXPECT_EQ(m.LenT, 0.0f);
    }
    // ST points follow the QRS end as in the rule-based method.
    EXPECT_NEAR(p.IPoint - p.JPoint, 0.05f + 0.02f * 75 / 110, 1e-6);
  }
}

// T waves of several shapes after a normal qRs: the T end is the end of the last wave that
// belongs to the T, whatever its direction and phases.
struct TTCase {
  const char* Name;
  std::vector<TBell> T;  // the T wave's bells, then any wave that does not belong to it
  TBell Last;            // the bell whose end is the T end
  int Chss;
};

TEST(WaveletDelineation, TWaveEndsWhateverItsShape) {
  const TTCase cases[] = {
      {"inverted", {{150, 400, 18}}, {150, 400, 18}, 75},
      // Up then down across the isoline: the end is that of the second lobe.
      {"biphasic up-down", {{-120, 380, 14}, {120, 420, 14}}, {120, 420, 14}, 75},
      {"biphasic down-up", {{120, 380, 14}, {-120, 420, 14}}, {-120, 420, 14}, 75},
      // Low and wide beside the QRS.
      {"low", {{-35, 400, 20}}, {-35, 400, 20}, 75},
      // Rising from a depressed ST segment: the upstroke is steep, the downstroke to the
      // isoline too slight to reach the detection threshold at either scale.
      {"from a depressed ST", {{50, 320, 40}, {-15, 400, 10}}, {-15, 400, 10}, 75},
      // A U wave after a T with a steep downstroke: the complex stays above the isoline between
      // them, so the U wave is no second phase of the T.
      {"with U wave", {{-150, 380, 18, 12}, {-60, 440, 12}}, {-150, 380, 18, 12}, 75},
      // A slow rate leaves the T near the complex's end.
      {"near the end", {{-150, 425, 14}}, {-150, 425, 14}, 45},
  };
  for (const TTCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TBell> waves = {kP, kQ, kR, kS};
    waves.insert(waves.end(), c.T.begin(), c.T.end());
    const TFRD frd = RecogniseII(MakeComplex(waves), 1, c.Chss);
    const TWavePoints& p = frd.Points[leadII];
    ASSERT_TRUE(p.Flags & kWaveT);
    const int end = Index(p, p.TEnd);
    EXPECT_GE(end, c.Last.Mu + 2.0 * c.Last.Fall());
    EXPECT_LE(end, std::min(c.Last.Mu + 3.5 * c.Last.Fall(), 499.0));
    EXPECT_EQ(Letters(p), "qRs");
  }
}

TEST(WaveletDelineation, ANotchOfTheSTSegmentIsNoPartOfTheT) {
  // A small steep notch below the isoline early in the ST segment, then a T that rises fast and
  // falls slowly: the notch's slope is steeper than the T's downstroke, yet the T is the wave.
  const TSmintV c = MakeComplex({kP, kQ, kR, kS, {20, 315, 5}, {-40, 390, 6, 50}});
  const TWaveletMarks m = WaveletDelineate(c, 250, 75);
  EXPECT_GT(m.TOn, 330);  // after the notch
  EXPECT_LT(m.TOn, 390);
  EXPECT_GE(m.TOff, 480);
}

TEST(WaveletDelineation, TheEndOfThePWaveIsNoSecondWaveBeforeASmallR) {
  // rS in a lateral lead (as in QT Database sel302, V5): the P wave falls below the isoline into
  // the PR segment just before a small r and a deep S. The r is a wave; the P wave's downstroke
  // before it, well under the slope of a second wave, is not.
  const TBell r{-20, 228, 3};
  const TSmintV c = MakeComplex({{-30, 178, 9}, {15, 210, 7}, r, {250, 252, 6}, kT});
  const TWaveletMarks m = WaveletDelineate(c, 250, 75);
  EXPECT_GE(m.QRSOn, 210);  // not before the bottom of the PR segment
  EXPECT_LE(m.QRSOn, r.Mu - 2.0 * r.Sigma);
}

TEST(WaveletDelineation, WavesAndDirectionsOfAComplexWithRPrime) {
  // rSR': small r, deep S, tall R'.
  const TSmintV c = MakeComplex({kP, {-100, 240, 4}, {300, 252, 4}, {-450, 266, 4}, kT});
  const TFRD frd = RecogniseII(c, 1);
  const TWavePoints& p = frd.Points[leadII];
  EXPECT_EQ(p.Flags & (kWaveQ | kWaveR | kWaveS | kWaveR2 | kWaveS2), kWaveR | kWaveS | kWaveR2);
  EXPECT_EQ(Letters(p), "rSR\"");
  // Each wave ends where the complex crosses the isoline towards the next one.
  EXPECT_LT(p.REnd, p.SPeak);
  EXPECT_GT(p.REnd, p.RPeak);
  EXPECT_LT(p.SEnd, p.R2Peak);
  EXPECT_FLOAT_EQ(p.R2End, p.JPoint);
  const TWaveMeasures& m = frd.Measures[leadII];
  EXPECT_NEAR(m.LenQRS, p.JPoint - p.QRSOnset, 1e-6);  // R' included
  // Tall R, S, smaller R': the slopes of R and R' share a sign, yet the S between them is a
  // wave, not a slur of the R's downstroke.
  const TFRD rsr = RecogniseII(MakeComplex({kP, {-600, 244, 5}, {250, 257, 4}, {-300, 270, 5}, kT}), 1);
  EXPECT_EQ(rsr.Points[leadII].Flags & (kWaveQ | kWaveR | kWaveS | kWaveR2 | kWaveS2), kWaveR | kWaveS | kWaveR2);
}

TEST(WaveletDelineation, FlatOrEmptyComplexGivesNoWaves) {
  EXPECT_LT(WaveletDelineate(TSmintV(500, 7), 250, 75).QRSOn, 0);
  EXPECT_LT(WaveletDelineate(TSmintV{}, 250, 75).QRSOn, 0);
  EXPECT_LT(WaveletDelineate(TSmintV(40, 0), 20, 75).QRSOn, 0);
  const TFRD frd = RecogniseII(TSmintV(500, 7), 1);
  EXPECT_EQ(frd.Points[leadII].Flags, 0);
  EXPECT_EQ(frd.Points[leadII].Center, 250);
  EXPECT_EQ(frd.Points[leadII].Isoline, 7);
}

TEST(WaveletDelineation, TransformIsTheSmoothedSlopeAtEveryScale) {
  // A ramp rising by 1 per sample: every level's slope is the same constant away from the edges,
  // 2 * 2^(k-1) (the filter g = 2 [1 -1] over a spread of 2^(k-1)).
  TSmintV ramp(500);
  for (int i = 0; i < 500; ++i) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(-i);  // upward
  const TWaveletTransform t = WaveletTransform(ramp);
  for (int k = 2; k <= kWaveletLevels; ++k) {
    ASSERT_EQ(t.W[static_cast<size_t>(k)].size(), 500u) << k;
    EXPECT_NEAR(t.W[static_cast<size_t>(k)][250], 2.0 * (1 << (k - 1)), 1e-3) << k;
  }
  // The extreme slope of a bell lies at its inflection points on every scale.
  const TSmintV bell = MakeComplex({{-1000, 250, 12}});
  const TWaveletTransform b = WaveletTransform(bell);
  for (int k = 2; k <= 4; ++k) {
    const auto& w = b.W[static_cast<size_t>(k)];
    int hi = 0;
    for (int i = 0; i < 500; ++i)
      if (w[static_cast<size_t>(i)] > w[static_cast<size_t>(hi)]) hi = i;
    EXPECT_NEAR(hi, 238, 2) << k;
  }
}

TEST(WaveletDelineation, MethodComesFromTheOptionsOrTheConfiguration) {
  TRecognOptions opts;
  EXPECT_EQ(opts.Method, -1);
  EXPECT_EQ(RecognMethod(opts), 1);  // no configuration: the wavelet delineation, as a new one
  {
    testing::TScopedConfig cfg("uwavelet");
    EXPECT_EQ((*cfg).RecognMethod, 1);
    (*cfg).RecognMethod = 0;
    EXPECT_EQ(RecognMethod(opts), 0);
    (*cfg).Save();
    EXPECT_EQ(TKVConfig((*cfg).FileName()).RecognMethod, 0);
    opts.Method = 1;
    EXPECT_EQ(RecognMethod(opts), 1);  // an explicit method wins
    (*cfg).SetDefaultFiltration();
    EXPECT_EQ((*cfg).RecognMethod, 1);
    TIniFile((*cfg).FileName()).WriteString("OPTIONS", "RECOGN_METHOD", "7");
    EXPECT_EQ(TKVConfig((*cfg).FileName()).RecognMethod, 1);  // a malformed value: the default
  }
}

TEST(WaveletDelineation, TheDefaultIsTheWaveletMethodAndZeroTheRuleBasedOne) {
  const TSmintV c = MakeComplex({kP, kQ, kR, kS, kT});
  TSmintM complexes(2);
  complexes[leadII] = c;
  TFRD byDefault, byZero, byOne;
  byDefault.ChSS = byZero.ChSS = byOne.ChSS = 75;
  TRecognOptions opts;
  opts.UseCorrelator = false;
  Recognition_MainProc(complexes, 500, 250, 12, byDefault, nullptr, opts);
  opts.Method = 0;
  Recognition_MainProc(complexes, 500, 250, 12, byZero, nullptr, opts);
  opts.Method = 1;
  Recognition_MainProc(complexes, 500, 250, 12, byOne, nullptr, opts);
  EXPECT_TRUE(byDefault == byOne);  // without a configuration: the wavelet delineation
  EXPECT_FALSE(byZero == byOne);
}

// The common boundaries of several leads: the earliest onset and the latest ends that two other
// leads confirm (12 ms, 10 ms, 12 ms: 6, 5, 6 samples); a lone outlier is passed over, and fewer
// than three leads confirm nothing.
TEST(WaveletDelineation, CommonBoundariesPassOverALoneOutlier) {
  struct TLeadCase {
    const char* Name;
    std::vector<std::array<int, 3>> Marks;  // QRS onset, QRS end, T end of each lead
    TMultileadBounds Expected;
  };
  const TLeadCase cases[] = {
      {"agreeing leads", {{220, 270, 400}, {223, 268, 396}, {225, 266, 395}}, {220, 270, 400}},
      {"early onset, late ends alone", {{180, 300, 470}, {221, 270, 400}, {224, 268, 398}, {226, 267, 396}},
       {221, 270, 400}},
      {"no T end in one lead", {{220, 270, -1}, {221, 270, 400}, {222, 270, 399}, {223, 270, 398}},
       {220, 270, 400}},
      {"two leads", {{220, 270, 400}, {221, 270, 400}}, {-1, -1, -1}},
  };
  for (const TLeadCase& c : cases) {
    std::vector<TWaveletMarks> marks(c.Marks.size());
    std::vector<const TWaveletMarks*> leads;
    for (size_t i = 0; i < marks.size(); ++i) {
      std::tie(marks[i].QRSOn, marks[i].QRSOff, marks[i].TOff) = std::tuple(c.Marks[i][0], c.Marks[i][1], c.Marks[i][2]);
      leads.push_back(&marks[i]);
    }
    const TMultileadBounds b = MultileadBounds(leads);
    EXPECT_EQ(b.QRSOn, c.Expected.QRSOn) << c.Name;
    EXPECT_EQ(b.QRSOff, c.Expected.QRSOff) << c.Name;
    EXPECT_EQ(b.TOff, c.Expected.TOff) << c.Name;
  }
}

// A lead whose T wave is too flat to delineate takes the T end of the other leads, and its points
// stay in order (onset, wave ends, J, I = J + its offset, T end).
TEST(WaveletDelineation, ALeadWithoutTTakesTheCommonTEnd) {
  // Three recorded leads of one heart, each of its own shape, and a fourth without T.
  TSmintM complexes(12);
  complexes[leadI] = MakeComplex({kP, kQ, kR, kS, kT});
  complexes[leadV1] = MakeComplex({kP, {-200, 250, 4}, {500, 263, 5}, {-90, 400, 18}});
  complexes[leadV2] = MakeComplex({kP, {-350, 250, 4}, {350, 264, 5}, {-200, 401, 18}});
  complexes[leadV3] = MakeComplex({kP, kQ, kR, kS});
  const TSmintV& flatT = complexes[leadV3];
  const TFRD frd = Recognise(complexes, 1);
  const TWavePoints& flat = frd.Points[leadV3];
  ASSERT_FALSE(WaveletDelineate(flatT, 250, 75).TOff >= 0);
  ASSERT_TRUE(frd.Points[0].Flags & kWaveT);
  EXPECT_TRUE(flat.Flags & kWaveT);
  EXPECT_NEAR(Index(flat, flat.TEnd), Index(frd.Points[0], frd.Points[0].TEnd), 6);  // the confirming span, 12 ms
  EXPECT_LE(flat.QRSOnset, flat.QEnd);
  EXPECT_LE(flat.QEnd, flat.REnd);
  EXPECT_LE(flat.REnd, flat.JPoint);
  EXPECT_FLOAT_EQ(flat.IPoint, flat.JPoint + IPointOffset(75));
  EXPECT_LT(flat.IPoint, flat.TEnd);
}

// Only leads with a signal of their own are evidence: flat columns and scaled copies (the computed
// limb leads, or a lead duplicated into another column) are passed over.
TEST(WaveletDelineation, FlatAndCopiedLeadsAreNoEvidence) {
  const TSmintV a = MakeComplex({kP, kQ, kR, kS, kT});
  const TSmintV b = MakeComplex({kP, {-200, 250, 4}, {500, 263, 5}, {-90, 400, 18}});
  TSmintV half(a.size()), negated(a.size()), zeros(a.size());
  for (size_t i = 0; i < a.size(); ++i) half[i] = static_cast<int16_t>(a[i] / 2), negated[i] = static_cast<int16_t>(-a[i]);
  TSmintM complexes(12);
  complexes[leadI] = a;
  complexes[leadIII] = zeros;
  complexes[leadV1] = half;
  complexes[leadV2] = b;
  complexes[leadV3] = negated;
  complexes[leadV4] = b;
  const std::vector<int> own = EvidenceLeads(complexes, kRecordedLeads12);  // V5, V6 empty
  EXPECT_EQ(own, (std::vector<int>{leadI, leadV2}));
}

// In a two-lead recording the limb leads computed from one signal agree with each other by
// construction; they must not pull the T end of the other recorded lead to theirs.
TEST(WaveletDelineation, ComputedLeadsDoNotConfirmEachOther) {
  const TSmintV limb = MakeComplex({kP, kQ, kR, kS, {-150, 380, 15}});
  const TSmintV chest = MakeComplex({kP, {-200, 250, 4}, {500, 263, 5}, {-150, 410, 18}});
  TSmintM complexes(12);
  for (auto& c : complexes) c = TSmintV(500, 0);
  complexes[leadI] = complexes[leadII] = limb;
  for (size_t i = 0; i < limb.size(); ++i) {
    complexes[leadAVR][i] = static_cast<int16_t>(-limb[i] / 2);
    complexes[leadAVF][i] = static_cast<int16_t>(limb[i] / 2);
  }
  complexes[leadV5] = chest;
  const TFRD frd = Recognise(complexes, 1);
  const TWaveletMarks own = WaveletDelineate(chest, 250, 75);
  ASSERT_GT(own.TOff, WaveletDelineate(limb, 250, 75).TOff + 10);
  const TWavePoints& v5 = frd.Points[leadV5];
  EXPECT_EQ(Index(v5, v5.TEnd), own.TOff);
  EXPECT_EQ(Index(v5, v5.QRSOnset), own.QRSOn);
}

// A T wave that has not ended by the complex's end has no T end inside it (the complex's last
// sample is no boundary).
TEST(WaveletDelineation, ATWaveEndingBeyondTheComplexHasNoEnd) {
  const TBell lateT{-150, 410, 18, 60};  // ends 530 to 620
  const TWaveletMarks m = WaveletDelineate(MakeComplex({kP, kQ, kR, kS, lateT}), 250, 60);
  EXPECT_EQ(m.TOff, -1);
  const TFRD frd = RecogniseII(MakeComplex({kP, kQ, kR, kS, lateT}), 1, 60);
  EXPECT_FALSE(frd.Points[leadII].Flags & kWaveT);
}

// Median offsets (samples) of lead II boundaries from their QRS peak in an annotation file.
std::vector<double> AnnotatedLeadII(const std::string& fileName) {
  const std::vector<std::pair<int, char>> seq = testing::LeadIIMarks(fileName);
  std::vector<std::vector<int>> all(4);  // P onset, QRS onset, QRS end, T end
  for (size_t i = 4; i + 4 < seq.size(); ++i) {
    if (seq[i].second != 'N' || seq[i - 1].second != '(' || seq[i + 1].second != ')') continue;
    if (seq[i - 3].second != 'p' || seq[i - 4].second != '(' || seq[i + 3].second != 't' || seq[i + 4].second != ')')
      continue;
    const int r = seq[i].first;
    all[0].push_back(seq[i - 4].first - r);
    all[1].push_back(seq[i - 1].first - r);
    all[2].push_back(seq[i + 1].first - r);
    all[3].push_back(seq[i + 4].first - r);
  }
  std::vector<double> med;
  for (const auto& v : all) med.push_back(testing::Median(v));
  return med;
}

TEST(WaveletDelineation, RealRecordLeadIIAgreesWithTheCardiologists) {
  const TSmintM leads = ReadCSV(std::string(KALVO_TEST_DATA) + "/1.csv", false);
  ASSERT_EQ(leads.size(), 12u);
  const int saved = gRecognOptions.Method;
  gRecognOptions.Method = 1;
  const TMeasureResult r = MeasureFragment(leads, 0, kMeasureMaxLength, nullptr);
  gRecognOptions.Method = saved;
  const std::vector<double> ref = AnnotatedLeadII(std::string(KALVO_TEST_DATA) + "/1.ann");
  const TWavePoints& p = r.FRD.Points[leadII];
  ASSERT_GT(p.TCenter, 0.0f);
  ASSERT_TRUE(p.Flags & kWaveT);
  auto offset = [&](float t) { return TimeToIndex(p, t) - p.Center; };
  EXPECT_NEAR(offset(0.0f), ref[0], 10);  // 20 ms
  EXPECT_NEAR(offset(p.QRSOnset), ref[1], 5);
  EXPECT_NEAR(offset(p.JPoint), ref[2], 5);
  EXPECT_NEAR(offset(p.TEnd), ref[3], 10);
  for (int lead = 0; lead < 12; ++lead) EXPECT_NE(r.FRD.Points[lead].Flags, 0) << lead;
}

}  // namespace
}  // namespace kv
