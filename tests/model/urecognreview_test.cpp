// The recognition review on stage snapshots of real recordings: moving J and I and the isoline by
// keys and by dragging, lines kept over the complex, an isoline move confined to its stage,
// the QRS written back with R' and S', normalising into the alarm corridor, back to automatic, an
// uncalculated stage, the ST grid and chart values, and the choice of averaged beats.
#include <gtest/gtest.h>

#include <cmath>

#include "../db/db_testing.h"
#include "review_photos_testing.h"
#include "uBeatChoice.h"
#include "uRecognReview.h"
#include "uRecognition.h"
#include "uSTReview.h"

namespace kv {
namespace {

constexpr int kLeadII = 1;

bool SameFrd(const TFRD& a, const TFRD& b) { return a == b; }
TFRD FrdOf(const IPhoto& p) {
  TPhotoLock lock(*p);
  return p->GetFrd();
}
// Amplitude (tenths of a millivolt) of a sample of the complex against the isoline.
double SampleAmplitude(const IPhoto& p, int lead, int idx) {
  const TSmintM m = p->GetMData();
  return (m[static_cast<size_t>(lead)][static_cast<size_t>(idx)] - FrdOf(p).Points[static_cast<size_t>(lead)].Isoline) *
         RecognAmplScale() * -10.0;
}
int IndexOfLine(const TRecognReview& r, int line) {
  return static_cast<int>(std::lround((r.Lines()[static_cast<size_t>(line)].P1.X - 10) / r.XScale()));
}

class TRecognReviewTest : public testing::TDbConfigTest {
 protected:
  void SetUp() override {
    TDbConfigTest::SetUp();
    FConfig->AlarmStShift = FConfig->AlarmStTop = FConfig->AlarmStDown = 0.1;
    FPhotos = testing::ThreeLudbStages();
  }
  TPhotoList FPhotos;
};

TEST_F(TRecognReviewTest, AnEmptyListIsRefused) {
  TPhotoList empty;
  try {
    TRecognReview r(empty);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Количество обследований недостаточно для работы формы!"), std::string::npos);
  }
}

TEST_F(TRecognReviewTest, CtrlRightMovesJAndITogetherAndReadsTheCurveAtTheNewIndex) {
  TRecognReview r(FPhotos);
  r.SetImageSize(634, 400);
  r.Select(kLeadII, 1);
  ASSERT_TRUE(r.HasComplex());
  ASSERT_NEAR(r.XScale(), 1.228, 1e-9);
  const IPhoto& stage = FPhotos[1];
  const TWavePoints before = FrdOf(stage).Points[kLeadII];
  const double pxSec = 1.0 / (500 * r.XScale());  // one pixel in seconds
  EXPECT_FALSE(r.HasChanges());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(r.KeyMove(TRecognReview::TKey::Right, false));
  const TFRD after = FrdOf(stage);
  const TWavePoints& p = after.Points[kLeadII];
  // 5 x 2 px; the first write-back also puts the point on its pixel (half a pixel at most).
  EXPECT_NEAR(p.JPoint - before.JPoint, 10 * pxSec, 0.5 * pxSec + 1e-6);
  EXPECT_NEAR(p.IPoint - before.IPoint, 10 * pxSec, 0.5 * pxSec + 1e-6);
  EXPECT_NEAR((p.IPoint - p.JPoint) - (before.IPoint - before.JPoint), 0, pxSec + 1e-6);
  // The ST level is the curve's at the new I index (to one pixel of the image's amplitude scale).
  const double onePx = RecognAmplScale() * 10 / r.YScale();
  EXPECT_NEAR(after.Measures[kLeadII].AmplST, SampleAmplitude(stage, kLeadII, IndexOfLine(r, kLineI)), onePx);
  EXPECT_NEAR(after.Measures[kLeadII].AmplJ, SampleAmplitude(stage, kLeadII, IndexOfLine(r, kLineJ)), onePx);
  EXPECT_TRUE(r.HasChanges());
  EXPECT_TRUE(FPhotos.GetModified());

  // Dragging J 10 px right (the image of 634 px: 614 px for 500 samples) moves both by 10/614 s.
  const TWavePoints mid = p;
  const TReviewLine j = r.Lines()[kLineJ];
  EXPECT_EQ(r.HitLine(j.P1.X + 2, 50), kLineJ);
  ASSERT_TRUE(r.DragLine(kLineJ, j.P1.X + 10, 50));
  EXPECT_NEAR(FrdOf(stage).Points[kLeadII].JPoint - mid.JPoint, 10.0 / 614, 1e-5);
  EXPECT_NEAR(FrdOf(stage).Points[kLeadII].IPoint - mid.IPoint, 10.0 / 614, 1e-5);
}

TEST_F(TRecognReviewTest, LinesNeverLeaveTheComplex) {
  TRecognReview r(FPhotos);
  r.SetImageSize(634, 400);
  r.Select(kLeadII, 2);
  const IPhoto& stage = FPhotos[2];
  for (int i = 0; i < 300; ++i) r.KeyMove(TRecognReview::TKey::Right, true);
  TWavePoints p = FrdOf(stage).Points[kLeadII];
  EXPECT_LE(TimeToIndex(p, p.JPoint), 499);
  EXPECT_LE(TimeToIndex(p, p.IPoint), 499);
  EXPECT_LE(r.Lines()[kLineI].P1.X, r.Curve().back().X);
  EXPECT_FALSE(r.KeyMove(TRecognReview::TKey::Right, false)) << "at the end nothing moves";
  for (int i = 0; i < 300; ++i) r.KeyMove(TRecognReview::TKey::Left, true);
  p = FrdOf(stage).Points[kLeadII];
  EXPECT_GE(TimeToIndex(p, p.JPoint), 0);
  EXPECT_GE(r.Lines()[kLineJ].P1.X, r.Curve().front().X);
  for (int i = 0; i < 300; ++i) r.KeyMove(TRecognReview::TKey::Down, true);
  EXPECT_LT(r.Lines()[kLineIsoline].P1.Y, r.ImageHeight());

  // A J point stored as nonsense is shown at the edge of the complex and moves from there.
  TFRD frd = FrdOf(stage);
  frd.Points[kLeadII].JPoint = 1e6f;
  frd.Points[kLeadII].IPoint = -1e6f;
  stage->InitFrd(frd);
  r.Select(kLeadII, 2);
  EXPECT_EQ(r.Lines()[kLineJ].P1.X, r.Curve().back().X);
  EXPECT_EQ(r.Lines()[kLineI].P1.X, r.Curve().front().X);
  EXPECT_FALSE(r.DragLine(kLineJ, 100000, 0)) << "I is at the other edge: neither can move";
  frd.Points[kLeadII].IPoint = 1e6f;
  stage->InitFrd(frd);
  r.Select(kLeadII, 2);
  ASSERT_TRUE(r.DragLine(kLineJ, r.Curve().back().X - 20, 0));
  p = FrdOf(stage).Points[kLeadII];
  EXPECT_EQ(TimeToIndex(p, p.JPoint), TimeToIndex(p, p.IPoint));
  EXPECT_TRUE(std::isfinite(FrdOf(stage).Measures[kLeadII].AmplJ));
  EXPECT_LE(TimeToIndex(p, p.JPoint), 499);
}

// Written back, the QRS is the sum of its waves, each counted once: with R' or S' after S, S ends
// where the next wave begins, not at J, and the QRS runs to the last wave's end.
TEST_F(TRecognReviewTest, TheQrsOfLinesWrittenBackCountsEachWaveOnce) {
  const struct {
    const char* Name;
    int32_t Waves;
  } cases[] = {{"Q R S", 0}, {"Q R S R'", kWaveR2}, {"Q R S S'", kWaveS2}, {"Q R S R' S'", kWaveR2 | kWaveS2}};
  const IPhoto& stage = FPhotos[1];
  const TFRD automatic = FrdOf(stage);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFRD frd = automatic;
    TWavePoints& w = frd.Points[kLeadII];
    w.Flags |= kWaveQ | kWaveR | kWaveS | c.Waves;
    w.Flags &= ~((kWaveR2 | kWaveS2) & ~c.Waves);
    w.QEnd = w.QRSOnset + 0.012f;
    w.REnd = w.QEnd + 0.030f;
    w.SEnd = w.REnd + 0.020f;
    float last = w.SEnd;
    w.R2End = (c.Waves & kWaveR2) ? (last += 0.025f) : 0.0f;
    w.S2End = (c.Waves & kWaveS2) ? (last += 0.015f) : 0.0f;
    w.JPoint = last + 0.010f;
    w.IPoint = w.JPoint + 0.060f;
    stage->InitFrd(frd);
    TRecognReview r(FPhotos);
    r.SetImageSize(634, 400);
    r.Select(kLeadII, 1);
    ASSERT_TRUE(r.KeyMove(TRecognReview::TKey::Right, false));
    const TFRD after = FrdOf(stage);
    const TWavePoints& p = after.Points[kLeadII];
    const TWaveMeasures& m = after.Measures[kLeadII];
    const float end = c.Waves == 0 ? p.JPoint : (c.Waves & kWaveS2) ? p.S2End : p.R2End;
    EXPECT_NEAR(m.LenQRS, end - p.QRSOnset, 1e-5);
    EXPECT_NEAR(m.LenQ + m.LenR + m.LenS + m.LenR2 + m.LenS2, m.LenQRS, 1e-5);
    if (c.Waves != 0) {
      EXPECT_NEAR(p.SEnd, w.SEnd, 1.0 / 614) << "S keeps its end";
    }
  }
}

TEST_F(TRecognReviewTest, AnIsolineMoveStaysInItsStage) {
  TRecognReview r(FPhotos);
  r.SetImageSize(634, 400);
  const TFRD first = FrdOf(FPhotos[0]), third = FrdOf(FPhotos[2]);
  const int32_t iso = FrdOf(FPhotos[1]).Points[kLeadII].Isoline;
  r.Select(kLeadII, 1);
  ASSERT_TRUE(r.KeyMove(TRecognReview::TKey::Down, true));
  EXPECT_NE(FrdOf(FPhotos[1]).Points[kLeadII].Isoline, iso);
  EXPECT_TRUE(SameFrd(FrdOf(FPhotos[0]), first));
  EXPECT_TRUE(SameFrd(FrdOf(FPhotos[2]), third)) << "a later stage keeps its own level";
}

TEST_F(TRecognReviewTest, BackToAutomaticRestoresTheRecognition) {
  const TFRD original = FrdOf(FPhotos[1]);
  TRecognReview r(FPhotos);
  r.Select(kLeadII, 1);
  r.KeyMove(TRecognReview::TKey::Right, true);
  r.KeyMove(TRecognReview::TKey::Up, true);
  ASSERT_FALSE(SameFrd(FrdOf(FPhotos[1]), original));
  r.ToAutomatic();
  EXPECT_TRUE(SameFrd(FrdOf(FPhotos[1]), original));
  EXPECT_FALSE(r.HasChanges());
}

TEST_F(TRecognReviewTest, NormaliseMovesOutsideValuesJustInsideTheCorridor) {
  const TWaveMeasures base = FrdOf(FPhotos[0]).Measures[kLeadII];
  auto set = [&](int stage, float st, float j) {
    TFRD f = FrdOf(FPhotos[stage]);
    f.Measures[kLeadII].AmplST = st;
    f.Measures[kLeadII].AmplJ = j;
    FPhotos[stage]->InitFrd(f);
  };
  set(1, base.AmplST + 3.0f, base.AmplJ - 2.5f);  // outside, above and below
  set(2, base.AmplST + 0.5f, base.AmplJ + 0.2f);  // inside
  const TWavePoints movedBefore = FrdOf(FPhotos[1]).Points[kLeadII];
  TRecognReview r(FPhotos);
  EXPECT_GT(r.Normalize(), 0);
  const TFRD s1 = FrdOf(FPhotos[1]), s2 = FrdOf(FPhotos[2]);
  EXPECT_FLOAT_EQ(s1.Measures[kLeadII].AmplST, static_cast<float>(base.AmplST + 1.0 - 0.01));
  EXPECT_FLOAT_EQ(s1.Measures[kLeadII].AmplJ, static_cast<float>(base.AmplJ - 1.0 + 0.01));
  EXPECT_FLOAT_EQ(s2.Measures[kLeadII].AmplST, base.AmplST + 0.5f);
  EXPECT_FLOAT_EQ(s2.Measures[kLeadII].AmplJ, base.AmplJ + 0.2f);
  // The I point went to the sample whose level is nearest the new value.
  const double target = base.AmplST + 1.0 - 0.01;
  const TWavePoints& p = s1.Points[kLeadII];
  EXPECT_LE(std::fabs(SampleAmplitude(FPhotos[1], kLeadII, TimeToIndex(p, p.IPoint)) - target),
            std::fabs(SampleAmplitude(FPhotos[1], kLeadII, TimeToIndex(p, movedBefore.IPoint)) - target));
  EXPECT_TRUE(r.HasChanges());

  // A corridor narrower than 0.02 leaves its middle, not an inverted range.
  FConfig->AlarmStShift = 0.0005;
  set(1, base.AmplST + 3.0f, base.AmplJ);
  r.Normalize();
  EXPECT_FLOAT_EQ(FrdOf(FPhotos[1]).Measures[kLeadII].AmplST, base.AmplST);
}

TEST_F(TRecognReviewTest, AnUncalculatedStageShowsNothingAndMovesNothing) {
  FPhotos.Add(TPhoto::Create());
  TRecognReview r(FPhotos);
  r.Select(kLeadII, 3);
  EXPECT_FALSE(r.HasComplex());
  EXPECT_EQ(r.HitLine(300, 200), -1);
  EXPECT_FALSE(r.KeyMove(TRecognReview::TKey::Right, false));
  EXPECT_FALSE(r.DragLine(kLineJ, 300, 0));
  r.Normalize();
  EXPECT_EQ(BuildSTChart(FPhotos, kLeadII, TSTViewOpts::FromConfig(false)).Bars.size(), 4u);
  r.Select(kLeadII, 0);
  EXPECT_TRUE(r.HasComplex());
}

TEST_F(TRecognReviewTest, GridAndChartValues) {
  FPhotos[1]->InitPower(25);
  TSTViewOpts o = TSTViewOpts::FromConfig(false);
  o.ShowJ = true;
  o.RelativeAnalysis = false;
  EXPECT_EQ(StageBarLabel(FPhotos, 1), "1:0\nЭКГ");
  EXPECT_EQ(StageBarLabel(FPhotos, 2), "2:0\n100 Вт");
  EXPECT_EQ(StageColumnHeader(FPhotos, 2), "100 Вт");
  EXPECT_EQ(FormatSTCell({-1.26, 0.04, 0}, true), "0.0 -1.3");
  EXPECT_EQ(FormatSTCell({-1.26, 0.04, 0}, false), "-1.3");

  const TSTChartData d = BuildSTChart(FPhotos, kLeadII, o);
  EXPECT_EQ(d.Title, "Смещение j, i");
  ASSERT_EQ(d.Bars.size(), 6u);
  EXPECT_EQ(d.Bars[4].X, 8);
  EXPECT_EQ(d.Bars[5].X, 9);
  EXPECT_TRUE(d.Bars[4].Label.empty());
  EXPECT_EQ(d.StageAt(9.2), 2);
  EXPECT_EQ(d.StageAt(2.5), -1);
  // Without the relative analysis the corridor is the settings' limits, less the first stage's
  // values in the relative view.
  o.RelativeView = true;
  const TSTChartData rel = BuildSTChart(FPhotos, kLeadII, o);
  const TSTProperty first = FPhotos[0]->GetSTProperty(nullptr, kLeadII);
  EXPECT_NEAR(rel.Lines[3].Value, 1.0 - first.StI, 1e-6);
  EXPECT_NEAR(rel.Lines[0].Value, -1.0 - first.StJ, 1e-6);
  EXPECT_NEAR(rel.Bars[0].Value, 0, 1e-9);
  EXPECT_LT(rel.AxisMin, std::min(0.0, rel.Lines[2].Value));
}

TEST_F(TRecognReviewTest, UntickingABeatChangesTheAverage) {
  const IPhoto& stage = FPhotos[1];
  std::vector<bool> chosen = ChosenBeats(stage->GetChSS());
  const TIntV complexes = stage->GetChSS().ComplexPos;
  const TSmintM before = stage->GetMData();
  size_t k = 0;
  while (k < chosen.size() && !chosen[k]) ++k;
  ASSERT_LT(k, chosen.size());
  chosen[k] = false;
  ApplyChosenBeats(*stage, chosen);
  const TIntV& averaged = stage->GetChSS().AveragedPos;
  EXPECT_EQ(std::count(averaged.begin(), averaged.end(), complexes[k]), 0);
  EXPECT_EQ(ChosenBeats(stage->GetChSS()), chosen);
  EXPECT_NE(stage->GetMData(), before);
  const size_t n = static_cast<size_t>(std::count(chosen.begin(), chosen.end(), true));
  EXPECT_EQ(BeatChoiceInfo(stage->GetChSS(), 15),
            "Выбрано " + std::to_string(n) + " из " + std::to_string(complexes.size()) +
                " комплексов. Длительность участка ЭКГ 15 сек.");
  ApplyChosenBeats(*stage, std::vector<bool>(chosen.size(), false));
  EXPECT_EQ(BeatChoiceInfo(stage->GetChSS(), 15),
            "Выбрано " + std::to_string(complexes.size()) + " из " + std::to_string(complexes.size()) +
                " комплексов. Длительность участка ЭКГ 15 сек.")
      << "none ticked: every complex is averaged";
}

}  // namespace
}  // namespace kv
