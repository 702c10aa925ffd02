// The stored image: what fits on the screen, redrawing only on a change, dragging within the
// examination; the rulers.
#include <gtest/gtest.h>

#include <cmath>

#include "render_testing.h"
#include "uChartMeasureDist.h"
#include "uEcgStaticImage.h"

namespace {

// Test data whose samples go to -200 for the first 20 of every 400 positions and are 0 otherwise,
// each raised by 10 per lead. For example, lead 2 at position 810 gives 810 % 400 = 10, so -200 +
// 20 = -180. SureLoaded stores the last range asked for in Loaded.
class VectorData : public kv::IEcgImageData {
 public:
  explicit VectorData(int32_t len) : FLen(len) {}
  int32_t Length() const override { return FLen; }
  int16_t Sample(int lead, int32_t pos) const override {
    return static_cast<int16_t>((pos % 400 < 20 ? -200 : 0) + 10 * lead);
  }
  void SureLoaded(int32_t from, int32_t to) override { Loaded = {from, to}; }
  kv::IPhoto InitPhoto() override { return nullptr; }
  kv::IPhoto CurrPhoto() override { return nullptr; }
  kv::TRhythmPointV RhythmsInRange(int32_t, int32_t) const override { return {{1000, 1400, 0, {}}}; }
  // Stays {-1, -1} until the image asks for a range, so the tests can see exactly which samples it
  // requested.
  std::pair<int32_t, int32_t> Loaded{-1, -1};

 private:
  int32_t FLen;
};

struct StaticImage {
  kv::TExamModel model;
  VectorData data;
  kv::TEcgStaticImage image;
  StaticImage(int32_t len, int w, int h, bool panels = false) : data(len), image(96) {
    auto& g = model.GetGUIModel();
    g.SetEcgSpeed(25);
    g.SetMEnabled(panels);
    g.SetCEnabled(panels);
    g.SetRhythmsEnabled(true);
    image.SetData(&data);
    image.SetSize(w, h);
    image.AssignModel(&model);
  }
};

// 1000 px at 96/25.4 px per mm is about 264.6 mm, or 10.58 s at 25 mm/s. That gives 5291 samples
// at the 500 per second the count implies, loaded as the inclusive range 0..5290.
TEST(StaticImage, A1000PixelAreaAt25MmPerSecondShows5291Samples) {
  StaticImage s(20000, 1000, 400);
  EXPECT_EQ(s.image.EcgRect().Width(), 1000);
  EXPECT_EQ(s.model.GetGUIModel().GetVisibleEcgLen(), 5291);
  EXPECT_EQ(s.data.Loaded, std::make_pair(0, 5290));
  // Nothing changed: no redraw; a new position: redrawn.
  EXPECT_FALSE(s.image.DrawEcgBmp(false));
  s.model.GetGUIModel().SetEcgPosition(100);
  // A new position shifts the loaded range by the same amount and keeps its width.
  EXPECT_EQ(s.data.Loaded, std::make_pair(100, 5390));
  kv::testing::SaveScreenshot(s.image.Picture(), "static_image");
}

TEST(StaticImage, PanelsAndAreasTakeTheirMillimetres) {
  StaticImage s(20000, 1600, 600, true);
  const double ppm = 96 / 25.4;
  EXPECT_EQ(s.image.MRect().Width(), static_cast<int>(ppm * 100));
  EXPECT_EQ(s.image.CRect().Width(), static_cast<int>(ppm * 60));
  EXPECT_EQ(s.image.EcgRect().Left, s.image.MRect().Right + 1);
  EXPECT_EQ(s.image.EcgRect().Right, s.image.CRect().Left - 1);
}

TEST(StaticImage, DraggingStopsAtTheStartAndAtTheEnd) {
  StaticImage s(20000, 1000, 300);
  auto& g = s.model.GetGUIModel();
  g.SetEcgPosition(2000);
  s.image.BeginDrag(500);
  // A drag of 5000 px toward the start stops after 2000 samples' worth of pixels, so the position
  // ends at 0.
  EXPECT_EQ(s.image.DragTo(500 + 5000), kv::TruncPx(2000 * s.image.Scale().GetPixelsPerSample()));
  EXPECT_EQ(s.image.EndDrag(500 + 5000), 0);
  s.image.BeginDrag(500);
  // The farthest start is 20000 - 5291 - 1 = 14708, so a long drag the other way stops there.
  EXPECT_EQ(s.image.EndDrag(500 - 100000), 20000 - 5291 - 1);
}

TEST(StaticImage, AnExaminationShorterThanTheScreenDoesNotMove) {
  StaticImage s(1000, 1000, 300);
  // With 1000 samples, fewer than the 5291 the screen shows, both limits are 0.
  const auto [lo, hi] = s.image.DragLimits();
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  for (int dx : {-300, 300}) {
    s.image.BeginDrag(500);
    EXPECT_EQ(s.image.DragTo(500 + dx), 0);
    EXPECT_EQ(s.image.EndDrag(500 + dx), 0);
  }
  EXPECT_EQ(s.model.GetGUIModel().GetEcgPosition(), 0);
}

TEST(Rulers, ReadMillivoltsAndSecondsAtTheImageScale) {
  kv::TScaleMan scale(0.00499, 96);
  const double ppm = 96 / 25.4;
  scale.InitScaleCoeff(0.5 * 500 / ppm, 4 / (0.00499 * ppm));  // 0.5 px per sample, 4 px per count
  kv::TChartMeasureDist rulers(&scale, 0.00499);
  rulers.OnMouseDown(Qt::LeftButton, 50, 20);
  EXPECT_TRUE(rulers.OnMouseMove(60, 90));
  rulers.OnMouseUp(Qt::LeftButton, 60, 120);
  // The 100 px vertical drag is 25 counts at 4 px per count, and 25 × 0.00499 = 0.12475, shown as
  // 0.12.
  EXPECT_EQ(rulers.GetDist(0), "0.12 мВ");
  rulers.OnMouseDown(Qt::LeftButton, 100, 200);
  rulers.OnMouseDown(Qt::RightButton, 0, 0);  // during a drag: nothing
  EXPECT_EQ(rulers.GetActiveCount(), 2);
  rulers.OnMouseUp(Qt::LeftButton, 110, 200);
  // Switching the measuring kind drops the active rulers.
  rulers.SetHeightMeasuring(false);
  EXPECT_EQ(rulers.GetActiveCount(), 0);
  rulers.OnMouseDown(Qt::LeftButton, 100, 200);
  rulers.OnMouseUp(Qt::LeftButton, 350, 200);
  // 250 px at 0.5 px per sample is 500 samples, which is one second.
  EXPECT_EQ(rulers.GetDist(0), "1.00 сек");
  // No button is held down, so the move changes nothing.
  EXPECT_FALSE(rulers.OnMouseMove(1, 1));
  rulers.OnMouseDown(Qt::RightButton, 0, 0);
  EXPECT_EQ(rulers.GetActiveCount(), 0);
}

}  // namespace
