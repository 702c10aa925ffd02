// The millimetre grid, the report strip and the calibration pulse at true paper size.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "kv_classes.h"
#include "kv_graphics.h"
#include "render_testing.h"

namespace {

using kv::TPxRect;

constexpr kv::TColor kBack = 16777215, kC1 = 12698111, kC2 = 255;

QImage White(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// 700 x 350 pixels at 177.8 dpi: exactly 7 px/mm, 100 x 50 millimetre points.
struct GridCase {
  const char* name;
  bool gridOn, mode1mm, heavy;
  int dots1, dots2;  // by the rule: 1 mm mode dots every millimetre on the 5 mm lines, the 10 mm ones in colour 2
};

class GridModes : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridModes, DotsWhereTheRulePutsThemAllOnWholeMillimetres) {
  const GridCase& c = GetParam();
  const double ppm = 177.8 / 25.4;
  QImage img = White(700, 350);
  kv::gf_DrawGrid(img, false, c.gridOn, kC1, kC2, {0, 0, 700, 350}, c.mode1mm, c.heavy, ppm);
  EXPECT_EQ(kv::testing::CountColor(img, kC1), c.dots1);
  EXPECT_EQ(kv::testing::CountColor(img, kC2), c.dots2);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != QColor(Qt::white).rgb() && !c.heavy) {
        ASSERT_EQ(x % 7, 0) << x << "," << y;
        ASSERT_EQ(y % 7, 0) << x << "," << y;
      }
  // The same picture through the painter's fallback.
  QImage other(700, 350, QImage::Format_RGB888);
  other.fill(Qt::white);
  kv::gf_DrawGrid(other, false, c.gridOn, kC1, kC2, {0, 0, 700, 350}, c.mode1mm, c.heavy, ppm);
  EXPECT_EQ(other.convertToFormat(QImage::Format_RGB32), img);
  kv::testing::SaveScreenshot(img, std::string("grid_") + c.name);
}

// 100 columns x 50 rows of millimetre points. 1 mm mode: every point on a 5 mm line,
// 100*50 - 80*40 = 1800 dots; on a 10 mm line (10 columns x 50 + 5 rows x 100 - 10 x 5 = 950) in
// colour 2. 5 mm only: the 20 x 10 crossings in colour 1. Heavy without the 1 mm mode: a dot on
// every point, and one more below each 5 mm crossing of a 10 mm column (10 x 10).
INSTANTIATE_TEST_SUITE_P(
    Modes, GridModes,
    ::testing::Values(GridCase{"1mm", true, true, false, 1800 - 950, 950}, GridCase{"5mm_only", true, false, false, 200, 0},
                      GridCase{"off", false, true, false, 0, 0},
                      GridCase{"5mm_heavy", true, false, true, 5000 + 10 * 10, 0}),
    [](const ::testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

TEST(Grid, StaysInsideItsRectangleAndCountsFromTheOrigin) {
  const double ppm = 96 / 25.4;
  QImage img = White(400, 200);
  const TPxRect r{101, 20, 300, 150};
  kv::gf_DrawGrid(img, false, true, kC1, kC2, r, true, true, ppm);
  const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb());
  EXPECT_GE(ink.Left, r.Left);
  EXPECT_LT(ink.Right, r.Right);
  EXPECT_GE(ink.Top, r.Top);
  EXPECT_LT(ink.Bottom, r.Bottom);
  // 30 mm from the origin: column trunc(30 * 3.7795) = 113.
  EXPECT_EQ(img.pixel(113, kv::TruncPx(10 * ppm)), kv::BgrToColor(kC2).rgb());
}

TEST(Grid, APartDrawnSeparatelyMatchesThatPartOfTheWholePicture) {
  const double ppm = 96 / 25.4;
  QImage whole = White(600, 300);
  const TPxRect part{123, 17, 480, 290};
  kv::gf_DrawGrid(whole, false, true, kC1, kC2, {0, 0, 600, 300}, true, false, ppm);
  QImage piece = White(part.Width(), part.Height());
  kv::gf_DrawGrid(piece, false, true, kC1, kC2, part, true, false, ppm, QPoint(part.Left, part.Top));
  EXPECT_EQ(piece, whole.copy(part.ToQRect()));
}

TEST(ReportStrip, TenSecondsAt25MmPerSecondAre1750PixelsAt7PxPerMm) {
  const double ppm = 7.0;
  kv::TSmintV samples(5000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(100 * std::sin(i / 40.0));
  QImage img = White(1900, 300);
  QPainter p(&img);
  const int n = kv::DrawSingleECG(p, ppm, "II", {0, 0, 1900, 300}, 10, 25, samples, 0);
  p.end();
  EXPECT_EQ(n, 5000);
  // The curve alone (below the name): from 1 mm in, 4999 sample steps of 0.35 px.
  const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb(), QRect(0, 40, 1900, 260));
  EXPECT_EQ(ink.Left, 7);
  EXPECT_NEAR(ink.Right - ink.Left + 1, 1750, 1);
  kv::testing::SaveScreenshot(img, "report_strip_10s");
}

TEST(ReportStrip, IsCutAt188MmOfPaper) {
  kv::TSmintV samples(5000, 0);
  samples[0] = 1;
  QImage img = White(1900, 300);
  QPainter p(&img);
  EXPECT_EQ(kv::DrawSingleECG(p, 7.0, "I", {0, 0, 1900, 300}, 10, 25, samples), 3760);  // 188 mm / 25 mm/s
}

TEST(ReportStrip, CalibrationPulseIs70PixelsAt10MmPerMvAnd7PxPerMm) {
  QImage img = White(100, 200);
  QPainter p(&img);
  kv::DrawSample(p, 7.0, 10, 10, 150);
  p.end();
  const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb());
  EXPECT_EQ(ink.Bottom - ink.Top, 70);
  EXPECT_EQ(ink.Bottom, 150);
  EXPECT_EQ(ink.Right - ink.Left, 21);  // 3 mm
}

TEST(ScaleAt96Dpi, A1000PixelAreaShows5291SamplesAt25MmPerSecond) {
  kv::TScaleMan s(0.00499, 96);
  s.InitScaleCoeff(25, 10);
  EXPECT_NEAR(s.GetPixelsPerSample(), 0.189, 0.0001);
  EXPECT_EQ(static_cast<int>(std::floor(1000 / s.GetPixelsPerSample())), 5291);
}

TEST(Colors, StoredColoursAreBlueGreenRed) {
  EXPECT_EQ(kv::BgrToColor(12698111), QColor(255, 193, 193));
  EXPECT_EQ(kv::BgrToColor(8388672), QColor(64, 0, 128));
  EXPECT_EQ(kv::ColorToBgr(QColor(128, 0, 255)), 16711808);
  EXPECT_EQ(kv::FontFamily("Arial"), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(kv::FontFamily("Courier New"), QStringLiteral("Liberation Mono"));
}

}  // namespace
