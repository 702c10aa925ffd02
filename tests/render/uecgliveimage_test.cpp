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
