// The chart painter: x and time map each other back, every kind of series lands where the mapping
// puts it, the hover line and the time labels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "kv_chart.h"
#include "render_testing.h"

namespace {

constexpr kv::TColor kRed = 255, kBlue = 16711680, kGreen = 32768, kAqua = 16776960;

QImage Paint(kv::TChart& chart, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  chart.Paint(p, img.rect());
  return img;
}

// The colour somewhere within one pixel of (x, y).
bool ColorNear(const QImage& img, double x, double y, kv::TColor color) {
  const QRgb c = kv::BgrToColor(color).rgb() | 0xFF000000u;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
      if (img.valid(px, py) && (img.pixel(px, py) | 0xFF000000u) == c) return true;
    }
  return false;
}

TEST(Chart, XAndTimeMapEachOtherBack) {
  struct Case {
    int w, h;
    double tMin, tMax;
  };
  for (const Case c : {Case{1920, 400, 0, 3610}, Case{300, 120, -125.5, 20}, Case{64, 64, 0, 0.001}}) {
    kv::TChart chart;
    chart.SetTimeRange(c.tMin, c.tMax);
    Paint(chart, c.w, c.h);
    const QRect plot = chart.Plot();
    SCOPED_TRACE(c.w);
    EXPECT_TRUE(QRect(0, 0, c.w, c.h).contains(plot));
    EXPECT_DOUBLE_EQ(chart.XOfTime(c.tMin), plot.left());
    EXPECT_DOUBLE_EQ(chart.XOfTime(c.tMax), plot.right());
    for (int x = plot.left(); x <= plot.right(); x += 7)
      EXPECT_NEAR(chart.XOfTime(chart.TimeOfX(x)), x, 1e-6);
    const double t = c.tMin + (c.tMax - c.tMin) / 3;
    EXPECT_NEAR(chart.TimeOfX(chart.XOfTime(t)), t, 1e-9 * (c.tMax - c.tMin + 1));
  }
}

TEST(Chart, EverySeriesKindIsDrawnWhereTheMappingPutsIt) {
  kv::TChart chart;
  chart.SetTimeRange(0, 100);
  chart.Axis(0).Max = 200;
  const int power = chart.AddAxis({0, 400, true, true, kBlue, "Вт"});
  kv::TChartSeries line;
  line.Color = kGreen;
  line.Width = 2;
  line.Add(10, 50);
  line.Add(90, 150);
  chart.AddSeries(line);
  kv::TChartSeries steps;
  steps.Stairs = steps.StepToEnd = true;
  steps.Axis = power;
  steps.Color = kBlue;
  steps.Add(0, 100, "100 Вт");
  steps.Add(50, 350, "350 Вт");
  chart.AddSeries(steps);
  kv::TChartSeries segments;
  segments.Kind = kv::TChartKind::Segments;
  segments.Color = kRed;
  segments.Add(30, 180);
  segments.Add(30, 120);
  chart.AddSeries(segments);
  kv::TChartSeries level;
  level.Kind = kv::TChartKind::Level;
  level.Color = kRed;
  level.Add(0, 20);
  chart.AddSeries(level);
  chart.SetHover(70);
  const QImage img = Paint(chart, 600, 300);
  kv::testing::SaveScreenshot(img, "chart_series_kinds");

  const auto x = [&](double t) { return chart.XOfTime(t); };
  const auto y = [&](int axis, double v) { return chart.YOfValue(axis, v); };
  // The line halfway between its ends; nothing of it left of its first point.
  EXPECT_TRUE(ColorNear(img, x(50), y(0, 100), kGreen));
  EXPECT_EQ(kv::testing::CountColor(img, kGreen,
                                    QRect(chart.Plot().left(), 0, int(x(10)) - 3 - chart.Plot().left(), 300)),
            0);
  // Steps on the right axis: 100 W until 50 s, then 350 W up to the end of the data (the line's 90 s).
  EXPECT_TRUE(ColorNear(img, x(25), y(power, 100), kBlue));
  EXPECT_TRUE(ColorNear(img, x(50), y(power, 200), kBlue));
  EXPECT_TRUE(ColorNear(img, x(85), y(power, 350), kBlue));
  EXPECT_FALSE(ColorNear(img, x(95), y(power, 350), kBlue));
  // The segment between its two values in the column of its time, the level across the plot.
  EXPECT_TRUE(ColorNear(img, x(30), y(0, 150), kRed));
  EXPECT_FALSE(ColorNear(img, x(30), y(0, 100), kRed));
  EXPECT_TRUE(ColorNear(img, x(1), y(0, 20), kRed));
  EXPECT_TRUE(ColorNear(img, x(99), y(0, 20), kRed));
  // The hover line in its column, dotted over the height of the plot.
  const QRect column(static_cast<int>(std::lround(x(70))), chart.Plot().top(), 1, chart.Plot().height());
  EXPECT_GT(kv::testing::CountColor(img, kAqua, column), chart.Plot().height() / 4);
}

TEST(Chart, ALineOfMorePointsThanColumnsKeepsItsPeaksAndEnds) {
  kv::TChart chart;
  chart.SetTimeRange(0, 3000);
  chart.Axis(0).Max = 200;
  kv::TChartSeries line;
  line.Color = kGreen;
  line.Width = 2;
  for (int i = 0; i < 3000; ++i) line.Add(i, i == 1234 ? 150 : i == 2500 ? 10 : 50 + i % 3);
  chart.AddSeries(line);
  const QImage img = Paint(chart, 400, 200);
  EXPECT_TRUE(ColorNear(img, chart.XOfTime(1234), chart.YOfValue(0, 150), kGreen));
  EXPECT_TRUE(ColorNear(img, chart.XOfTime(2500), chart.YOfValue(0, 10), kGreen));
  EXPECT_TRUE(ColorNear(img, chart.XOfTime(0), chart.YOfValue(0, 50), kGreen));
  EXPECT_TRUE(ColorNear(img, chart.XOfTime(2999), chart.YOfValue(0, 50), kGreen));
  EXPECT_FALSE(ColorNear(img, chart.XOfTime(600), chart.YOfValue(0, 150), kGreen));
}

// Labels of crowded points (pressures every half minute beside the power steps, the heart-rate
// label, over the threshold line's title) move up or down to a free place or are left out: no two
// texts over the plot overlap, none leaves the chart, and each kept label stays in its point's column.
TEST(Chart, CrowdedLabelsNeitherOverlapNorLeaveTheChart) {
  struct Case {
    int w, h;
    int points;
  };
  for (const Case c : {Case{760, 260, 12}, Case{400, 160, 20}, Case{1200, 300, 6}}) {
    SCOPED_TRACE(c.w);
    kv::TChart chart;
    chart.SetTimeRange(0, 30.0 * c.points + 30);
    chart.Axis(0).Max = 200;
    const int power = chart.AddAxis({0, 300, true, true, kBlue, "Вт"});
    kv::TChartSeries threshold;
    threshold.Kind = kv::TChartKind::Level;
    threshold.Color = kRed;
    threshold.Title = "ЧСС субмакс.";
    threshold.Add(0, 128);
    chart.AddSeries(threshold);
    kv::TChartSeries initial = threshold;
    initial.Title = "ЧСС исх.";
    initial.Color = kGreen;
    initial.Points.clear();
    initial.Add(0, 122);
    chart.AddSeries(initial);
    kv::TChartSeries pressure;
    pressure.Kind = kv::TChartKind::Segments;
    pressure.Color = kBlue;
    kv::TChartSeries steps;
    steps.Stairs = true;
    steps.Axis = power;
    steps.Color = kBlue;
    for (int i = 0; i < c.points; ++i) {
      const double t = 30.0 * i;
      pressure.Add(t, 125 + i % 3, QString("%1%2/80").arg(i == 0 ? ".   " : "").arg(125 + i % 3));
      pressure.Add(t, 80, " ");
      steps.Add(t, 25.0 * (i / 2), QString("%1 Вт").arg(25 * (i / 2)));
    }
    chart.AddSeries(pressure);
    chart.AddSeries(steps);
    kv::TChartSeries current;
    current.Kind = kv::TChartKind::Points;
    current.Color = kGreen;
    current.Add(30.0 * (c.points - 1), 126, "ЧСС");
    chart.AddSeries(current);
    const QImage img = Paint(chart, c.w, c.h);
    kv::testing::SaveScreenshot(img, "chart_crowded_labels_" + std::to_string(c.w));

    const auto& texts = chart.TextPlaces();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0].Series, 0);  // the threshold's title is written
    const QRectF area(0, 0, c.w, c.h);
    for (size_t a = 0; a < texts.size(); ++a) {
      const QRectF& r = texts[a].Rect;
      EXPECT_TRUE(area.contains(r)) << a;
      EXPECT_GE(r.top(), chart.Plot().top() - 20) << a;
      if (texts[a].Point >= 0) {
        const double x = chart.XOfTime(chart.Series(texts[a].Series).Points[static_cast<size_t>(texts[a].Point)].T);
        EXPECT_TRUE(r.left() <= x + 1 && x - 1 <= r.right()) << a;
      }
      for (size_t b = a + 1; b < texts.size(); ++b)
        EXPECT_FALSE(r.intersects(texts[b].Rect))
            << "text " << a << " (series " << texts[a].Series << ", point " << texts[a].Point << ") overlaps text " << b
            << " (series " << texts[b].Series << ", point " << texts[b].Point << ")";
    }
  }
}

TEST(Chart, TimesAreWrittenAsMinutesAndSeconds) {
  struct Case {
    double sec;
    const char* text;
  };
  for (const Case c :
       {Case{0, "0:00"}, Case{59.6, "1:00"}, Case{754, "12:34"}, Case{3725, "1:02:05"}, Case{-90, "-1:30"}})
    EXPECT_EQ(kv::TChart::FormatTime(c.sec).toStdString(), c.text) << c.sec;
}

}  // namespace
