// The live sweep: true paper speed over many blocks and across the right edge, joined blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "render_testing.h"
#include "uDataFlowTracker.h"
#include "uEcgLiveImage.h"

namespace {

struct LiveImage {
  kv::TExamModel model;
  kv::TEcgLiveImage image;
  LiveImage(double dpi, int speed, int w, int h, bool panels = true) : image(dpi) {
    auto& g = model.GetGUIModel();
    g.SetIsRealTime(true);
    g.SetEcgSpeed(static_cast<uint8_t>(speed));
    g.SetMEnabled(panels);
    g.SetCEnabled(panels);
    image.SetSize(w, h);
    image.AssignModel(&model);
  }
  // Blocks of 20 samples, every lead value(i) for the i-th sample overall.
  template <class F>
  void Feed(int blocks, F value, int64_t start = 0) {
    kv::TSmintM block(kv::kLeadCount12, kv::TSmintV(20));
    for (int b = 0; b < blocks; ++b) {
      for (auto& lead : block)
        for (int k = 0; k < 20; ++k) lead[static_cast<size_t>(k)] = static_cast<int16_t>(value(start + b * 20 + k));
      image.DrawRealDataThreaded(block, 0);
    }
  }
};

int16_t Wave(int64_t i) { return static_cast<int16_t>(150 * std::sin(static_cast<double>(i) / 60.0)); }

TEST(LiveSweep, TenSecondsAt25MmPerSecondAdvance945PixelsAt96Dpi) {
  LiveImage live(96, 25, 1920, 1080);
  const double pps = live.image.Scale().GetPixelsPerSample();
  ASSERT_GT(live.image.EcgRect().Width(), 1000);
  live.Feed(250, Wave);
  // 250 mm at 3.78 px/mm; whole pixels per block would have given 250 x 4 = 1000.
  EXPECT_NEAR(live.image.GetSweepX(), 5000 * pps, 1e-6);
  EXPECT_NEAR(live.image.GetSweepX(), 945, 1);
  // The curve ends where the sweep is: the rightmost trace pixel lies at the sweep position.
  const QImage pic = live.image.Picture();
  const kv::TPxRect a = live.image.EcgRect();
  int rightmost = -1;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x)
      if (pic.pixel(x, y) == QColor(Qt::black).rgb()) rightmost = std::max(rightmost, x);
  EXPECT_NEAR(rightmost, a.Left + live.image.GetSweepX(), 1.5);
  kv::testing::SaveScreenshot(pic, "live_sweep_10s");
  kv::testing::SaveScreenshot(pic.copy(a.Left, 0, 500, 250), "live_sweep_10s_detail");
}

TEST(LiveSweep, KeepsThePaperSpeedAcrossTheRightEdge) {
  LiveImage live(96, 25, 800, 400, false);
  const double pps = live.image.Scale().GetPixelsPerSample();
  const int w = live.image.EcgRect().Width();
  for (int blocks : {100, 211, 500}) {
    SCOPED_TRACE(blocks);
    live.Feed(blocks, Wave);
  }
  EXPECT_NEAR(live.image.GetSweepX(), std::fmod(811 * 20 * pps, w), 1e-6);
  EXPECT_EQ(live.image.GetDrawnSamples(), 811 * 20);
}

TEST(LiveSweep, ABlockStartsFromTheLastSampleOfTheBlockBefore) {
  // 10 px/mm and 50 mm/s: one pixel per sample. The first block ends with a step to 100; the second
  // stays at 100, so nothing joins it to the level of the samples before the step.
  LiveImage live(254, 50, 400, 240, false);
  const auto& g = live.model.GetGUIModel();
  ASSERT_EQ(live.image.Scale().GetPixelsPerSample(), 1.0);
  (void)g;
  live.Feed(1, [](int64_t i) { return static_cast<int16_t>(i == 19 ? 100 : 0); });
  live.Feed(1, [](int64_t) { return static_cast<int16_t>(100); }, 20);
  const QImage pic = live.image.Picture();
  const kv::TPxRect a = live.image.EcgRect();
  const int y0 = static_cast<int>(std::lround(a.Height() * live.image.LeadCenter(0))) + a.Top;
  EXPECT_EQ(pic.pixel(a.Left + 19, y0), QColor(Qt::white).rgb()) << "a seam between the blocks";
  EXPECT_NE(pic.pixel(a.Left + 25, y0 + static_cast<int>(std::lround(100 * live.image.Scale().GetPixelsPerCount()))),
            QColor(Qt::white).rgb());
}

TEST(LiveSweep, ANewLeadGroupOrSizeStartsAgainAtTheLeftWithAClearedPicture) {
  LiveImage live(96, 25, 900, 400, false);
  const double pps = live.image.Scale().GetPixelsPerSample();
  live.Feed(50, Wave);
  live.model.GetGUIModel().SetEcgViewIdx(4);  // II, V2, V5
  live.Feed(1, Wave, 1000);
  EXPECT_NEAR(live.image.GetSweepX(), 20 * pps, 1e-9);
  const QImage pic = live.image.Picture();
  const kv::TPxRect a = live.image.EcgRect();
  int trace = 0;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left + 10; x < a.Right; ++x) trace += pic.pixel(x, y) == QColor(Qt::black).rgb() ? 1 : 0;
  EXPECT_EQ(trace, 0) << "the picture of the old leads is gone";
  live.image.SetSize(700, 400);
  live.Feed(2, Wave, 1020);
  EXPECT_NEAR(live.image.GetSweepX(), 40 * pps, 1e-9);
}

// Pixels of the lead names' purple (or its blend with the paper: text is smoothed) in a rectangle.
int NamePixels(const QImage& pic, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = pic.pixelColor(x, y);
      n += c.blue() - c.red() > 20 && c.green() < c.blue() ? 1 : 0;
    }
  return n;
}

// Pixel columns of the ECG area holding the trace colour.
int TraceColumns(const QImage& pic, const kv::TPxRect& a, QRgb trace) {
  int columns = 0;
  for (int x = a.Left; x < a.Right; ++x)
    for (int y = a.Top; y < a.Bottom; ++y)
      if (pic.pixel(x, y) == trace) {
        ++columns;
        break;
      }
  return columns;
}

// Vertical extent of the trace within the band of one lead.
int TraceHeight(const QImage& pic, const kv::TPxRect& a, int yFrom, int yTo, QRgb trace) {
  int top = -1, bottom = -1;
  for (int y = yFrom; y < yTo; ++y)
    for (int x = a.Left; x < a.Right; ++x)
      if (pic.pixel(x, y) == trace) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top;
}

// A change of gain, speed or size in the middle of a recording: the recent ECG is there again at
// once at the new scale, with the lead names and the speed and gain written on it, and the sweep
// goes on (from the left edge after a new size).
TEST(LiveSweep, AChangeOfScaleOrSizeRedrawsTheRecentEcgAtOnceWithItsLabels) {
  LiveImage live(96, 25, 1200, 600, false);
  live.model.GetGUIModel().SetEcgViewIdx(4);  // II, V2, V5: a lead every 200 px
  const QRgb black = QColor(Qt::black).rgb();
  live.Feed(300, Wave);  // 12 s: more than the screen at 25 mm/s
  const kv::TPxRect a = live.image.EcgRect();
  const double x = live.image.GetSweepX();
  const auto bandOfLead = [&](int j) { return std::make_pair(a.Top + j * a.Height() / 3, a.Top + (j + 1) * a.Height() / 3); };
  const QImage before = live.image.Picture();
  const int height10 = TraceHeight(before, a, bandOfLead(1).first, bandOfLead(1).second, black);
  EXPECT_EQ(live.image.ScaleText(), "25 мм/с 10 мм/мВ");

  live.model.GetGUIModel().SetEcgAmpl(20);
  QImage pic = live.image.Picture();
  kv::testing::SaveScreenshot(pic, "live_sweep_gain_changed");
  EXPECT_GT(TraceColumns(pic, a, black), a.Width() * 9 / 10) << "the recent ECG is drawn again at once";
  EXPECT_NEAR(TraceHeight(pic, a, bandOfLead(1).first, bandOfLead(1).second, black), 2 * height10, 3);
  EXPECT_GT(NamePixels(pic, QRect(a.Left, a.Top, 40, a.Height() - 20)), 20) << "the lead names stay";
  EXPECT_GT(NamePixels(pic, QRect(a.Left, a.Bottom - 20, 150, 20)), 60) << "the speed and gain in the corner";
  EXPECT_EQ(live.image.ScaleText(), "25 мм/с 20 мм/мВ");
  EXPECT_NEAR(live.image.GetSweepX(), x, 1e-9) << "the sweep goes on where it was";

  live.model.GetGUIModel().SetEcgSpeed(50);
  pic = live.image.Picture();
  kv::testing::SaveScreenshot(pic, "live_sweep_speed_changed");
  EXPECT_GT(TraceColumns(pic, a, black), a.Width() * 9 / 10);
  EXPECT_EQ(live.image.ScaleText(), "50 мм/с 20 мм/мВ");
  // The sine's period (377 samples) twice as wide as at 25 mm/s: 142.5 px.
  const double pps50 = live.image.Scale().GetPixelsPerSample();
  EXPECT_NEAR(pps50, 2 * 25 * 96 / 25.4 / 500, 1e-9);
  live.Feed(1, Wave, 6000);
  EXPECT_NEAR(live.image.GetSweepX(), std::fmod(x + 20 * pps50, a.Width()), 1e-6);

  // A notice above the picture takes some of its height: the sweep starts again at the left, the
  // recent ECG and the labels stay.
  live.image.SetSize(1200, 540);
  pic = live.image.Picture();
  EXPECT_EQ(live.image.GetSweepX(), 0.0);
  EXPECT_GT(TraceColumns(pic, live.image.EcgRect(), black), live.image.EcgRect().Width() * 9 / 10);
  EXPECT_GT(NamePixels(pic, QRect(a.Left, 0, 40, 500)), 20);
}

// Before its initial snapshot a stress test's ECG is drawn in the initial-complex colour, made
// readable on the paper: the default grey 150 is darkened, a dark colour the user chose is kept.
TEST(LiveSweep, TheEcgBeforeTheInitialSnapshotIsReadableOnThePaper) {
  struct TCase {
    const char* What;
    kv::TColor Line, Back;
    bool Kept;
  };
  const TCase cases[] = {
      {"grey 150 on white", 9868950, 16777215, false},
      {"black on white", 0, 16777215, true},
      {"navy on white", 8388608, 16777215, true},
      {"light yellow on white", 8454143, 16777215, false},
      {"grey 100 on black", 6579300, 0, false},
      {"white on black", 16777215, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const kv::TColor r = kv::ReadableOn(c.Line, c.Back);
    EXPECT_GE(kv::ContrastRatio(r, c.Back), 7.0);
    EXPECT_EQ(r == c.Line, c.Kept);
  }
  // Grey stays grey (the hue of the user's colour is kept).
  const QColor grey = kv::BgrToColor(kv::ReadableOn(9868950, 16777215));
  EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
  EXPECT_LT(grey.red(), 150);

  LiveImage live(96, 25, 900, 400, false);
  live.model.GetGUIModel().SetExamType(1);
  live.image.AssignModel(&live.model);  // the view as of a stress test
  live.Feed(50, Wave);
  const QImage pic = live.image.Picture();
  const kv::TPxRect a = live.image.EcgRect();
  const kv::TColor trace = kv::ReadableOn(kv::TEcgColors{}.FirstMediane, kv::TEcgColors{}.EcgBack);
  EXPECT_GT(kv::testing::CountColor(pic, trace, a.ToQRect()), 200);
  EXPECT_EQ(kv::testing::CountColor(pic, kv::TEcgColors{}.FirstMediane, a.ToQRect()), 0) << "no pale grey trace";
  kv::testing::SaveScreenshot(pic.copy(a.Left, 0, 400, 200), "live_sweep_before_reference");
}

TEST(LiveSweep, TellsTheDataFlowEverySampleOnce) {
  kv::TDataFlowTracker::Instance().Reset();
  LiveImage live(96, 5, 600, 300, false);
  live.Feed(137, Wave);
  EXPECT_EQ(kv::TDataFlowTracker::Instance().GetCounts().Drawed, 137 * 20);
  // The ring holds the screen at 5 mm/s plus one block, in whole blocks.
  const double pps5 = 5 * 96 / 25.4 / 500;
  EXPECT_EQ(live.image.GetRingCapacity() % 20, 0);
  EXPECT_GE(live.image.GetRingCapacity(), std::ceil(600 / pps5) + 20);
}

}  // namespace
