// The live window of a stress test whose electrocardiograph dies under load: kalvo-devsim's serial
// electrocardiograph is ended mid-stage while its protocol-2 ergometer goes on. No heart rate or ST
// from the lost ECG, the alarm, a load held on its stage, a window that keeps working, and the
// operator's own way on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "../model/exam_building.h"
#include "fChSSInfo.h"
#include "fEcgRTViewer.h"
#include "fmDeviceStateInfo.h"
#include "forms_testing.h"
#include "frmBicLiveEcgControls.h"
#include "frmChSSGraph.h"
#include "frmEcgImage.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uBicControlFactory.h"
#include "uChSSGraphData.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class LiveEcgLossTest : public testing::TDbTest {
 protected:
  void TearDown() override {
    unsetenv("KALVO_TONE_LOG");
    TDeviceStateInfo::SetViewFactory(nullptr);
    testing::TDbTest::TearDown();
  }
  std::string ToneLog() const {
    std::ifstream in(FToneLog);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static size_t RatePoints(TEcgRTViewerF& w) {
    TChSSPointArrOld points;
    w.Trends()->Graph()->Data().ToArr(points);
    return points.size();
  }
  std::string FToneLog;
};

TEST_F(LiveEcgLossTest, DeadElectrocardiographHoldsTheLoadAndShowsNoHeartRate) {
  // The port by a link that goes with the simulator: once it is gone, its terminal's number may be
  // given to another test's simulator, whose ECG must not look like this one coming back.
  const std::string port = FDir.File("ecg-tty");
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording(), "--link", port});
  testing::TBicDevsim bic(2);
  FConfig->SetEcgSource("serial_device_emulation");
  FConfig->SetEcgPortName(port);
  FConfig->SetBicDeviceType(TBicControlFactory::kTypeVersion2);
  FConfig->SetBicPortName(bic.Path());
  FToneLog = FDir.File("tones.log");
  setenv("KALVO_TONE_LOG", FToneLog.c_str(), 1);
  const int32_t exam = testing::AddExam(1, 180);
  // Three stages of 10 s: 40, 60 and 80 W.
  const int32_t program = testing::AddClassicProgram(903, {40, 60, 80}, 10);
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  // The device test in its window; whenever it comes up modally the operator cancels it.
  InstallDeviceStateDialog();
  int modalTests = 0;
  QTimer operatorCancels;
  operatorCancels.setInterval(100);
  QObject::connect(&operatorCancels, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TDeviceStateInfoF*>(QApplication::activeModalWidget())) {
      ++modalTests;
      d->btnCancel->click();
    }
  });
  {
    TEcgRTViewerF w({});
    w.Init(exam, program);
    ASSERT_TRUE(w.TestDevices());
    w.StartRecording();
    w.show();
    operatorCancels.start();
    TBicLiveEcgControlsFrame* strip = w.StressStrip();
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().ReferenceSecondsMissing() == 0; }, 30000));
    testing::Spin(1200);
    strip->btnStart->click();
    ASSERT_EQ(w.Run().Programm().State(), psRunning);
    ASSERT_TRUE(bic.WaitStatus("power", "40", 5s)) << bic.Status("power");
    ASSERT_TRUE(testing::SpinUntil([&] { return strip->LastView().ChSS != "0" && strip->LastView().ChSS != "—"; }, 8000));

    // Mid-stage the electrocardiograph is gone.
    ASSERT_EQ(w.Run().Programm().StepIndex(), 0);
    ecg.Terminate();
    const size_t tonesBefore = ToneLog().size();
    ASSERT_TRUE(testing::SpinUntil([&] { return w.WatchdogTrips() > 0; }, 8000));
    testing::Spin(1500);
    EXPECT_EQ(modalTests, 0) << "the device test took the window over";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(strip->LastView().ChSS, "—") << "the heart rate of a lost ECG";
    EXPECT_EQ(strip->LastView().ChSSBack, TStripColor::Alarm);
    EXPECT_TRUE(w.Image()->Live().SignalLost()) << "the complexes and their ST of a lost ECG";
    EXPECT_TRUE(w.Banner()->isVisible());
    EXPECT_TRUE(w.Banner()->text().contains(QStringLiteral("ЭКГ не поступает"))) << w.Banner()->text().toStdString();
    EXPECT_TRUE(w.ContinueWithoutEcgButton()->isVisible());
    EXPECT_NE(ToneLog().substr(tonesBefore).find(" 4000 Hz 5 ms\n"), std::string::npos) << "no alarm sounded";
    testing::SaveScreenshot(&w, "live_ecg_lost");

    // Longer than a stage: the window goes on (clocks, buttons), the load stays where it was and
    // the trend gets no made-up points.
    const int32_t total = strip->Values().TotalMs;
    const size_t points = RatePoints(w);
    testing::Spin(12000);
    EXPECT_EQ(modalTests, 0);
    EXPECT_GE(strip->Values().TotalMs, total + 10000) << "the window stood still";
    EXPECT_TRUE(strip->btnPause->isEnabled());
    EXPECT_TRUE(strip->btnStop->isEnabled());
    EXPECT_EQ(w.Run().Programm().State(), psRunning);
    EXPECT_EQ(w.Run().Programm().StepIndex(), 0) << "the load went up without ECG";
    EXPECT_EQ(bic.Status("power"), "40");
    EXPECT_EQ(strip->LastView().ChSS, "—");
    EXPECT_EQ(RatePoints(w), points) << "heart-rate points without ECG";
    testing::SaveScreenshot(&w, "live_ecg_lost_held");

    // The operator lets the program go on without ECG: the next stage comes.
    w.ContinueWithoutEcgButton()->click();
    EXPECT_FALSE(w.ContinueWithoutEcgButton()->isVisible());
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().Programm().StepIndex() == 1; }, 12000));
    EXPECT_TRUE(testing::SpinUntil([&] { return bic.Status("power") == "60"; }, 5000)) << bic.Status("power");
    EXPECT_EQ(strip->LastView().ChSS, "—");

    testing::TModalDriver driver;
    strip->btnStop->click();
    EXPECT_EQ(driver.Texts(), (std::vector<std::string>{"Прекратить съем ЭКГ?",
                                                        "Сьем ЭКГ прекращен. ЭКГ после отказа электрокардиографа не записана.."}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(bic.WaitStatus("power", "25", 5s)) << "the load is still on: " << bic.Status("power");
  }
  operatorCancels.stop();
  EXPECT_FALSE(Query("select CHSS_TREND from EXAMEN where ID=?", {exam})[0].IsNull());
}

}  // namespace
}  // namespace kv
