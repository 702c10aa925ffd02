// The ECG navigator over a stored examination, offscreen: the step buttons move the visible window by
// its own length within the data, a press moves it to where it was, and the page follows the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "frmEcgNavigator.h"
#include "screenshot_testing.h"
#include "uExamModel.h"

namespace kv {
namespace {

class NavigatorTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    TDbTest::SetUp();
    // 100 s of a stress test, the load from 20 s on.
    const int32_t id = testing::AddExam(1);
    const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 20 * 2500);
    testing::AddRecording(id, rec, EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0),
                          [](int i) { return testing::TPieceOpts{i < 4 ? 0 : 50, 120, 80}; });
    FModel.SetIsLive(false);
    FModel.Init(id);
    FModel.GetGUIModel().SetVisibleEcgLen(2500);
  }
  TExamModel FModel;
};

TEST_F(NavigatorTest, StepsPressesAndPagesMoveTheVisibleWindowWithinTheData) {
  TEcgNavigatorFrame nav;
  nav.resize(800, 90);
  nav.SetModel(&FModel);
  nav.show();
  QApplication::processEvents();
  TExamGUIModel& g = FModel.GetGUIModel();
  const int32_t length = FModel.GetDataLength();
  ASSERT_EQ(length, 50000);
  ASSERT_GT(nav.Page(), 2500);
  ASSERT_LT(nav.Page(), length);
  testing::SaveScreenshot(&nav, "navigator");

  nav.btnForward->click();
  nav.btnForward->click();
  EXPECT_EQ(g.GetEcgPosition(), 5000);
  nav.btnBack->click();
  EXPECT_EQ(g.GetEcgPosition(), 2500);
  nav.btnBack->click();
  nav.btnBack->click();
  EXPECT_EQ(g.GetEcgPosition(), 0) << "not before the start";

  // A press right of the window: the window starts there.
  const int x = static_cast<int>(nav.Image().XOf(6000, nav.PageStart())) + 1;
  QTest::mouseClick(nav.pbStrip, Qt::LeftButton, {}, QPoint(x, 30));
  EXPECT_NEAR(g.GetEcgPosition(), 6000, 20);

  // Moved by the viewer beyond the page: the page follows and holds the window.
  g.SetEcgPosition(40000);
  EXPECT_LE(nav.PageStart(), 40000);
  EXPECT_GE(nav.PageStart() + nav.Page(), 42500);
  EXPECT_EQ(nav.sbPage->value(), nav.PageStart());
  for (int i = 0; i < 10; ++i) nav.btnForward->click();
  EXPECT_EQ(g.GetEcgPosition(), length - 2500) << "not past the end";
  nav.SetModel(nullptr);
}

}  // namespace
}  // namespace kv
