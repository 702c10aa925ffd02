// What the stored-examination viewer shows besides the ECG, without windows: the title, the strip's
// values at the view's position and the navigator's visibility.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "uExamModel.h"
#include "uStaticViewer.h"

namespace kv {
namespace {

// The fixture gives these tests a real database.
class StaticViewerTest : public testing::TDbTest {};

// The title is the patient's name after a leading space, with "(только чтение)" added only for a
// locked examination.
TEST(StaticViewerTitle, NameAndReadOnlyForALockedExamination) {
  TEntityExam e;
  e.PacientName = "Кузнецова Анна Петровна";
  EXPECT_EQ(StaticViewerTitle(e), " Кузнецова Анна Петровна");
  e.Locked = true;
  EXPECT_EQ(StaticViewerTitle(e), " Кузнецова Анна Петровна (только чтение)");
}

// The navigator is shown only when it is switched on and the speed is not 5; it stays hidden when
// switched off at any speed.
TEST(StaticNavigator, ShownWhenSwitchedOnExceptAt5MmPerSecond) {
  struct TCase {
    bool On;
    uint8_t Speed;
    bool Shown;
  };
  for (const TCase c :
       {TCase{true, 25, true}, TCase{true, 50, true}, TCase{true, 5, false}, TCase{false, 25, false}}) {
    TExamGUIModel g;
    g.SetNavigatorEnabled(c.On);
    g.SetEcgSpeed(c.Speed);
    EXPECT_EQ(StaticNavigatorVisible(g), c.Shown) << c.On << " " << int(c.Speed);
  }
}

// The lambda is given the piece index: pieces 0 to 3 are at rest with 120/80, and the rest run at
// 50 W with 150/85.
TEST_F(StaticViewerTest, StripValuesFollowThePosition) {
  // 20 s of rest, then 20 s at 50 W and 120/80 -> 150/85.
  const int32_t id = testing::AddExam(1, 165);
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 8 * 2500);
  testing::AddRecording(id, rec, EncodeDate(2026, 5, 4) + EncodeTime(9, 0, 0, 0), [](int i) {
    return i < 4 ? testing::TPieceOpts{0, 120, 80} : testing::TPieceOpts{50, 150, 85};
  });
  TExamModel model;
  model.SetIsLive(false);
  model.GetGUIModel().SetIsRealTime(false);
  model.Init(id);
  TLiveStripValues v = StaticStripValues(model, model.GetCurrPhoto());
  // The maximum rate comes from the 165 passed to AddExam.
  EXPECT_EQ(v.ChSSMax, 165);
  EXPECT_EQ(v.Power, 0);
  EXPECT_EQ(v.PressureA, 120);
  EXPECT_EQ(v.PressureB, 80);
  // TotalMs counts from the start of the load, so at position 0 it is minus the 20 s of rest.
  EXPECT_EQ(v.TotalMs, -20000) << "twenty seconds before the load";
  EXPECT_GT(v.ChSS, 30);
  // With a null snapshot the heart rate is 0, while the other values are still read.
  EXPECT_EQ(StaticStripValues(model, nullptr).ChSS, 0) << "no snapshot yet: no heart rate";
  // At 5 × 2500 samples the view is 5 s past the end of the rest, so TotalMs becomes 5000 and the
  // values come from the 50 W pieces.
  model.GetGUIModel().SetEcgPosition(5 * 2500);
  v = StaticStripValues(model, model.GetCurrPhoto());
  EXPECT_EQ(v.Power, 50);
  EXPECT_EQ(v.PressureA, 150);
  EXPECT_EQ(v.PressureB, 85);
  EXPECT_EQ(v.TotalMs, 5000);
}

}  // namespace
}  // namespace kv
