// The trends graph frame and the rhythm strip, offscreen: a click on the graph moves a stored
// examination to that time, live pushes from another thread reach the chart, the switches are
// stored when the frame goes, and the strip lets a disturbance go after 30 s.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <thread>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "fChSSInfo.h"
#include "fRTRhythms.h"
#include "frmChSSGraph.h"
#include "frmRhythmImage.h"
#include "kv_extinifile.h"
#include "kv_inifile.h"
#include "modal_driver_testing.h"
#include "uExamModel.h"

namespace kv {
namespace {

// Converts TDateTime day fractions to seconds and back. For example, 5 s ago is `now - 5/86400`,
// and a time shift of 0.0005 days reads as 43.2 s.
constexpr double kSecondsPerDay = 86400.0;

// Database fixture; its FDir directory holds the kalvo.ini that the live test reads back after the
// frame is gone.
class ChSSGraphTest : public testing::TDbTest {};

TEST_F(ChSSGraphTest, AClickMovesTheStoredExaminationToThatTime) {
  // 100 s of a stress test: 20 records of 5 s, the load rising by 25 W every 4 records from 20 s on;
  // the graph counts time from the load start.
  const int32_t id = testing::AddExam(1);
  // 20 × 2500 samples, so each of the 20 records is 2500 samples long.
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 20 * 2500);
  // Record i gets load 25·(i/4) with integer division: records 0–3 give 0 W, 4–7 give 25 W, 16–19
  // give 100 W. Heart rate is 120 + i.
  testing::AddRecording(id, rec, EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0),
                        [](int i) { return testing::TPieceOpts{25 * (i / 4), 120 + i, 80}; });
  TExamModel model;
  model.SetIsLive(false);
  // The model is marked as stored before Init reads the examination by its id.
  model.Init(id);

  TChSSGraphFrame frame;
  frame.resize(900, 300);
  frame.Init(&model);
  frame.show();
  QApplication::processEvents();
  testing::SaveScreenshot(&frame, "trends_frame_stored");
  EXPECT_TRUE(frame.pnControl->isVisible()) << "a stress test shows its switches";
  const TChart& chart = frame.Data().Chart();
  ASSERT_FALSE(chart.Plot().isEmpty());
  // 20 records with two ends each give 40 points.
  EXPECT_EQ(frame.Data().Series(TChSSGraphData::sPressure).Points.size(), 40u) << "two ends per record";

  // -10 lies before the load start, which is record 4. The 5 s tolerance below is one record.
  for (const double t : {-10.0, 12.0, 47.5, 70.0}) {
    // The click lands at the time's x and at the vertical middle of the plot area.
    const QPoint at(static_cast<int>(std::lround(chart.XOfTime(t))), chart.Plot().center().y());
    QTest::mouseClick(frame.pbChart, Qt::LeftButton, {}, at);
    // The model's shift is in days, so scaling by kSecondsPerDay makes it comparable with the
    // graph time t.
    EXPECT_NEAR(model.GetCurrentTimeShift() * kSecondsPerDay, t, 5.0) << t;
  }
  // Detaches the frame from the model before both go out of scope.
  frame.Init(nullptr);
}

TEST_F(ChSSGraphTest, LivePushesFromAnotherThreadReachTheChartAndTheSwitchesAreStored) {
  {
    TChSSGraphFrame frame;
    frame.SetRecording(true);
    frame.resize(600, 200);
    frame.show();
    std::thread worker([&] {
      for (int s = 0; s < 300; ++s) {
        TChSSPointOld p;
        // The low 16 bits carry 70 + s/10 (70 at s = 0, 99 at s = 299) and the high 16 bits carry
        // s. The first low value, 70, is the expected initial level.
        p.Value = static_cast<uint32_t>(70 + s / 10) | (static_cast<uint32_t>(s) << 16);
        frame.Data().Push(p);
      }
    });
    worker.join();
    // The pushes come from the worker, so the event loop is pumped until all 300 reach the
    // heart-rate series.
    ASSERT_TRUE(testing::PumpUntil([&] { return frame.Data().Series(TChSSGraphData::sHeartRate).Points.size() == 300; }));
    EXPECT_EQ(frame.Data().InitialLevel(), 70);
    QApplication::processEvents();
    testing::SaveScreenshot(&frame, "trends_frame_live");
    frame.chkMarkers->click();
    EXPECT_TRUE(frame.Data().Series(TChSSGraphData::sMarkers).Visible);
  }
  EXPECT_EQ(TIniFile(FDir.File("kalvo.ini")).ReadString("OPTIONS", "CHSS_FRAME_SHOW_MARKERS", "<none>"), "1");
}

TEST_F(ChSSGraphTest, TheTrendsWindowHidesOnEscapeAndWhenThePointerLeavesIt) {
  TChSSInfoForm form;
  QPoint pointer;
  form.SetPointer([&] { return pointer; });
  form.Execute();
  QApplication::processEvents();
  ASSERT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Навигатор по ЭКГ (тренды)"));
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  int storedWidth = 0;
  TExtIniFile().ReadValue("POS_WIDTH", storedWidth, "ChSSInfoForm");
  EXPECT_EQ(storedWidth, form.width()) << "the placement is stored";

  struct Case {
    bool autoHide;
    bool inside;
    bool visibleAfter;
  };
  // Auto-hide with the pointer inside keeps the window. Auto-hide with it outside hides it. No
  // auto-hide keeps it wherever the pointer is.
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, false, true}}) {
    form.Graph()->chkAutoHide->setChecked(c.autoHide);
    form.Execute();
    QApplication::processEvents();
    // "Outside" is 5 px beyond the bottom-right corner of the window frame.
    pointer = c.inside ? form.frameGeometry().center() : form.frameGeometry().bottomRight() + QPoint(5, 5);
    // Called directly, so the result depends only on the pointer just set.
    form.CheckPointer();
    EXPECT_EQ(form.isVisible(), c.visibleAfter) << c.autoHide << c.inside;
  }
}

TEST(RhythmStrip, ShowsTheDisturbancesOfTheLast30SecondsNewestAtTheLeft) {
  const TDateTime now = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
  TRhythmImageFrame strip;
  strip.SetClock([now] { return now; });
  strip.resize(302, 20);
  strip.show();
  // The clock is fixed, so these lie exactly 5, 31 and 0 s back. They are added out of order.
  for (const double ago : {5.0, 31.0, 0.0}) strip.AddRhythmTime(now - ago / kSecondsPerDay);
  QApplication::processEvents();
  // Bars are read only after a repaint, here and again after the clock moves.
  strip.pbStrip->repaint();
  const int w = strip.pbStrip->width();
  ASSERT_EQ(strip.Bars().size(), 2u) << "the 31-s-old one is gone";
  EXPECT_EQ(strip.Bars()[0], 1);
  // The 5-s-old disturbance sits 5/30 of the way across the strip less 2 px, plus 1. With a 302 px
  // strip: 5·300/30 + 1 = 51.
  EXPECT_EQ(strip.Bars()[1], static_cast<int>(5.0 * (w - 2) / 30) + 1);
  EXPECT_EQ(strip.lbCaption->styleSheet(), QStringLiteral("color: black"));
  testing::SaveScreenshot(&strip, "rhythm_strip");

  // Forty seconds later every disturbance is older than 30 s.
  strip.SetClock([now] { return now + 40 / kSecondsPerDay; });
  strip.pbStrip->repaint();
  EXPECT_TRUE(strip.Bars().empty());
  EXPECT_EQ(strip.lbCaption->styleSheet(), QStringLiteral("color: silver"));
}

TEST(RhythmList, EachStripIsARowTheNewestAtTheTop) {
  const TSmintM rec = testing::ReadCsv12(testing::LudbRecording());
  TRTRhythmsF list;
  list.resize(900, TRTRhythmsF::kHeight);
  list.show();
  // Two 3000-sample pieces of lead 1, starting at samples 0 and 2000. The second one appended
  // becomes row 0.
  for (const size_t from : {0u, 2000u}) list.Append(TSmintV(rec[1].begin() + from, rec[1].begin() + from + 3000));
  QApplication::processEvents();
  ASSERT_EQ(list.Rows()->Count(), 2);
  EXPECT_EQ(list.Rows()->Strip(0)[0], rec[1][2000]) << "the newest first";
  EXPECT_EQ(list.Rows()->minimumHeight(), 2 * TRhythmRows::kRowHeight);
  // The trace of a row stays in its row and short of the right margin.
  const QImage shot = list.Rows()->grab().toImage();
  // The background colour is sampled near the top-right corner.
  const QColor back = shot.pixelColor(list.Rows()->width() - 5, 5);
  int drawn = 0;
  // Every pixel of both rows inside the right margin must match that background.
  for (int y = 0; y < 2 * TRhythmRows::kRowHeight; ++y)
    for (int x = list.Rows()->width() - TRhythmRows::kRightMargin; x < list.Rows()->width(); ++x)
      drawn += shot.pixelColor(x, y) != back ? 1 : 0;
  EXPECT_EQ(drawn, 0);
  testing::SaveScreenshot(&list, "rhythm_list");
}

}  // namespace
}  // namespace kv
