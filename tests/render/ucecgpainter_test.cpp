// Averaged complexes in their cells: the scales, the ST area with points the review moved outside
// the complex, the alarm frame and the Δ values.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "render_testing.h"
#include "uCECGPainter.h"

namespace {

constexpr kv::TColor kBack = 16777215, kLine = 0, kAlarm = 200, kFill = 16711808;

// A complex of 500 samples: flat at the isoline with one deflection of the given height at 250.
kv::TDrawDescript Complex(int iso, int height, kv::TPxRect cell, int lead = 3) {
  kv::TDrawDescript d;
  d.Values.assign(500, static_cast<int16_t>(iso));
  for (int k = -20; k <= 20; ++k)
    d.Values[static_cast<size_t>(250 + k)] = static_cast<int16_t>(iso + height * (20 - std::abs(k)) / 20);
  auto& p = d.Frd.Points[static_cast<size_t>(lead)];
  p.Isoline = iso;
  p.TCenter = 0.5f;
  p.JPoint = 0.55f;
  p.IPoint = 0.62f;
  d.LineColor = kLine;
  d.FillColor = kFill;
  d.Rect = cell;
  return d;
}

QImage Blank() {
  QImage img(400, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

TEST(CECGPainter, AComplexLyingAboveItsIsolineIsDrawnFullSizeNotAsAPoint) {
  // Values grow downward: a complex entirely on one side of its isoline (aVR) has the isoline as the
  // lowest value of the picture.
  QImage img = Blank();
  QPainter p(&img);
  kv::TCECGPainter painter(&p, 3, "aVR", kBack);
  painter.AddSource(Complex(0, 300, {0, 0, 400, 300}));
  painter.Draw();
  p.end();
  // The curve left of the texts (which begin 35 px before the right edge).
  const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb(), QRect(0, 0, 360, 300));
  EXPECT_GT(ink.Right - ink.Left, 340);  // 500 samples over 360 px
  EXPECT_GT(ink.Bottom - ink.Top, 100);  // 300 counts at 0.72 px per count
  EXPECT_EQ(painter.Sources()[0].XScale, 360.0f / 500);
  kv::testing::SaveScreenshot(img, "complex_one_source");
}

// A complex taller than its cell (a 3 mV R wave in a row of the averaged-complex panel) is drawn
// smaller so that it stays inside: its R peak is not cut off and does not run into the next cell.
// Overlaid complexes share the scale; a panel may set one lower for all its cells.
TEST(CECGPainter, AComplexTallerThanItsCellIsScaledDownToStayInside) {
  const kv::TPxRect cell{0, 100, 400, 160};
  auto tall = Complex(0, -600, cell);  // R: values grow downward, so the peak lies above
  for (int k = 280; k < 300; ++k) tall.Values[static_cast<size_t>(k)] = 150;  // S
  {
    QImage img = Blank();
    QPainter p(&img);
    kv::TCECGPainter painter(&p, 3, "V4", kBack);
    painter.AddSource(Complex(0, -200, cell));
    painter.AddSource(tall);
    painter.Draw();
    p.end();
    kv::testing::SaveScreenshot(img, "complex_fitted_to_cell");
    const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb());
    EXPECT_GE(ink.Top, cell.Top);
    EXPECT_LT(ink.Bottom, cell.Bottom);
    // The curve takes the room it has: the R peak within a few pixels of the cell's top.
    const auto curve = kv::testing::InkExtent(img, QColor(Qt::white).rgb(), QRect(0, 0, 300, 300));
    EXPECT_LE(curve.Top, cell.Top + 4);
    const auto& s = painter.Sources();
    EXPECT_EQ(s[0].YScale, s[1].YScale) << "overlaid complexes at one scale";
    EXPECT_LT(s[1].YScale, s[1].XScale);
    EXPECT_FLOAT_EQ(s[1].YScale, kv::TCECGPainter::FitYScale(tall, 3));
  }
  {
    // A complex that fits keeps the width's scale, unless the panel asks for less.
    QImage img = Blank();
    QPainter p(&img);
    kv::TCECGPainter small(&p, 3, "V1", kBack);
    small.AddSource(Complex(0, -20, cell));
    small.Draw();
    EXPECT_EQ(small.Sources()[0].YScale, small.Sources()[0].XScale);
    kv::TCECGPainter limited(&p, 3, "V1", kBack);
    limited.SetMaxYScale(0.1f);
    limited.AddSource(Complex(0, -20, cell));
    limited.Draw();
    EXPECT_EQ(limited.Sources()[0].YScale, 0.1f);
  }
}

TEST(CECGPainter, AFlatComplexIsALineOnTheCentreLine) {
  QImage img = Blank();
  QPainter p(&img);
  kv::TCECGPainter painter(&p, 3, "aVR", kBack);
  painter.AddSource(Complex(5, 0, {0, 0, 400, 300}));
  painter.Draw();
  EXPECT_EQ(painter.Sources()[0].YScale, 0.0f);
  EXPECT_GT(painter.Sources()[0].XScale, 0.0f);
}

TEST(CECGPainter, PointsMovedOutsideTheComplexAreKeptInsideIt) {
  struct Row {
    float j, i;
  };
  for (const Row r : {Row{-3.0f, 9.0f}, Row{40.0f, 41.0f}, Row{NAN, 0.6f}, Row{-1e30f, 1e30f}}) {
    SCOPED_TRACE(r.j);
    QImage img = Blank();
    QPainter p(&img);
    const kv::TPxRect cell{100, 50, 300, 250};
    kv::TCECGPainter painter(&p, 3, "aVR", kBack);
    auto d = Complex(0, 200, cell);
    d.Frd.Points[3].JPoint = r.j;
    d.Frd.Points[3].IPoint = r.i;
    painter.AddSource(Complex(0, 150, cell));
    painter.AddSource(d);
    painter.Draw();
    p.end();
    // The ST area stays within the curves' cell.
    EXPECT_EQ(kv::testing::CountColor(img, kFill, QRect(0, 0, cell.Left, 300)), 0);
    EXPECT_EQ(kv::testing::CountColor(img, kFill, QRect(cell.Right, 0, 400 - cell.Right, 300)), 0);
  }
  EXPECT_EQ(kv::ComplexIndex(0.55f, 0.5f), 275);
  EXPECT_EQ(kv::ComplexIndex(9.0f, 0.5f), 499);
  EXPECT_EQ(kv::ComplexIndex(-9.0f, 0.5f), 0);
}

TEST(CECGPainter, AnStShiftBeyondTheLimitFramesTheCellAndWritesTheDifference) {
  kv::TFRD ref, cur;
  ref.Measures[3].AmplST = 0.2f;
  cur.Measures[3].AmplST = -1.8f;  // 2 mm below the reference; the limit is 0.1 mV = 1 mm
  kv::TSTAlarmOpts opts;
  EXPECT_TRUE(kv::CheckStAlarm(cur, &ref, 3, opts, true));
  EXPECT_FALSE(kv::CheckStAlarm(cur, &cur, 3, opts, true));
  opts.IDownEnable = false;
  EXPECT_FALSE(kv::CheckStAlarm(cur, &ref, 3, opts, true));

  QImage img = Blank();
  QPainter p(&img);
  const kv::TPxRect cell{0, 0, 400, 300};
  kv::TCECGPainter painter(&p, 3, "aVR", kBack);
  painter.SetAlarmColor(kAlarm);
  auto first = Complex(0, 200, cell);
  first.Frd = ref;
  first.Frd.Points[3] = Complex(0, 0, cell).Frd.Points[3];
  first.LineColor = 9868950;
  auto last = Complex(0, 200, cell);
  for (int k = 270; k < 330; ++k) last.Values[static_cast<size_t>(k)] = 40;  // ST depressed
  last.Frd.Measures[3] = cur.Measures[3];
  last.Alarm = true;
  painter.AddSource(first);
  painter.AddSource(last);
  painter.Draw();
  p.end();
  EXPECT_GT(kv::testing::CountColor(img, kAlarm), 2 * (396 + 296));  // the frame, 2 px wide
  EXPECT_GT(kv::testing::CountColor(img, kFill), 20);                // the ST area
  kv::testing::SaveScreenshot(img, "complex_alarm");
}

}  // namespace
