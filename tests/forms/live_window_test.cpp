// The live examination window driven offscreen against kalvo-devsim's serial electrocardiograph
// (a shared LUDB recording) and protocol-2 ergometer: a short stress test from START to STOP, read
// back from the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "../model/exam_building.h"
#include "../model/live_readback_testing.h"
#include "fBPEditor.h"
#include "fPowerEditor.h"
#include "fmDeviceStateInfo.h"
#include "fEcgRTViewer.h"
#include "fSimpleCaption.h"
#include "forms_testing.h"
#include "frmBicLiveEcgControls.h"
#include "frmEcgImage.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uBicControlFactory.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class LiveWindowTest : public testing::TDbTest {
 protected:
  // A classic program of three 4-second stages: 50, 75 and 100 W.
  static int32_t AddProgram() { return testing::AddClassicProgram(902, {50, 75, 100}, 4); }
  // The simulated devices in the configuration, a tone log, and a stress examination with the
  // threshold given; returns its ID.
  int32_t Prepare(const testing::TDevsim& ecg, const testing::TBicDevsim& bic, int32_t threshold) {
    FConfig->SetEcgSource("serial_device_emulation");
    FConfig->SetEcgPortName(ecg.Path());
    FConfig->SetBicDeviceType(TBicControlFactory::kTypeVersion2);
    FConfig->SetBicPortName(bic.Path());
    FConfig->EnableWorkloadAfterPause = true;
    FConfig->AlarmSpeed = true;
    FToneLog = FDir.File("tones.log");
    setenv("KALVO_TONE_LOG", FToneLog.c_str(), 1);
    const int32_t exam = testing::AddExam(1, threshold);
    Db().ExecSQL("update PACIENT set PACIENT_NAME='Кузнецов Павел Андреевич' where ID=(select REF_PACIENT from EXAMEN where ID=?)", {exam});
    return exam;
  }
  void TearDown() override {
    unsetenv("KALVO_TONE_LOG");
    testing::TDbTest::TearDown();
  }
  std::string ToneLog() const {
    std::ifstream in(FToneLog);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Records until the reference snapshot can be taken, then presses START.
  void StartLoad(TEcgRTViewerF& w) {
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().ReferenceSecondsMissing() == 0; }, 30000));
    testing::Spin(1200);
    w.StressStrip()->btnStart->click();
    ASSERT_EQ(w.Run().Programm().State(), psRunning);
  }
  std::string FToneLog;
};

TEST_F(LiveWindowTest, StressTestFromStartToStop) {
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  const int32_t exam = Prepare(ecg, bic, 180);
  const int32_t program = AddProgram();
  FConfig->SetReportPdfFolder(FDir.File("pdf"));
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  {
    TEcgRTViewerF w({});
    w.Init(exam, program);
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Кузнецов Павел Андреевич"));
    ASSERT_TRUE(w.TestDevices());
    w.StartRecording();
    w.show();
    TBicLiveEcgControlsFrame* strip = w.StressStrip();
    ASSERT_TRUE(strip->isVisible());
    testing::Spin(3000);
    EXPECT_FALSE(strip->LastView().StartEnabled && w.Run().ReferenceSecondsMissing() == 0);
    EXPECT_TRUE(w.Banner()->isVisible()) << "the strip says how long until START may go";
    testing::SaveScreenshot(&w, "live_before_start");
    // START waits for the reference ECG: disabled, counting down the seconds, the reason in its hint.
    EXPECT_FALSE(strip->btnStart->isEnabled());
    EXPECT_TRUE(strip->btnStart->text().startsWith(QStringLiteral("СТАРТ\nчерез "))) << strip->btnStart->text().toStdString();
    EXPECT_TRUE(strip->btnStart->toolTip().contains(QStringLiteral("исходная ЭКГ"))) << strip->btnStart->toolTip().toStdString();
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().ReferenceSecondsMissing() == 0; }, 30000));
    ASSERT_TRUE(testing::SpinUntil([&] { return strip->btnStart->isEnabled(); }, 3000)) << "START once the reference is there";
    EXPECT_EQ(strip->btnStart->text(), QStringLiteral("СТАРТ"));
    testing::SaveScreenshot(&w, "live_start_ready");
    StartLoad(w);
    testing::Spin(1200);
    // Another speed from the menu: written on the ECG area, the recent ECG drawn again at once.
    const int speed = w.Run().Model().GetGUIModel().GetEcgSpeed();
    (speed == 25 ? strip->miSpeed50 : strip->miSpeed25)->trigger();
    EXPECT_EQ(w.Image()->Image().ScaleText(), speed == 25 ? "50 мм/с 10 мм/мВ" : "25 мм/с 10 мм/мВ");
    testing::SaveScreenshot(&w, "live_speed_change");
    (speed == 25 ? strip->miSpeed25 : strip->miSpeed50)->trigger();

    // Pressure: the popup under the pressure label, two fields and Enter.
    w.OnShowBPEditor();
    ASSERT_TRUE(w.BPEditor()->isVisible());
    testing::SaveScreenshot(w.BPEditor(), "live_pressure_popup");
    w.BPEditor()->edSystolic->setText("140");
    QTest::keyClick(w.BPEditor()->edSystolic, Qt::Key_Return);
    w.BPEditor()->edDiastolic->setText("85");
    QTest::keyClick(w.BPEditor()->edDiastolic, Qt::Key_Return);
    EXPECT_EQ(w.Run().Saver().PressureA(), 140);
    // The load popup from the power label: shown, then closed without a change.
    strip->lbPower->setFocus();
    w.OnShowPowerEditor(strip->lbPower->mapToGlobal(QPoint(0, strip->lbPower->height())));
    ASSERT_TRUE(w.PowerEditor()->isVisible());
    testing::SaveScreenshot(w.PowerEditor(), "live_power_popup");
    w.PowerEditor()->btnClose->click();
    EXPECT_FALSE(w.PowerEditor()->isVisible());
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F5);  // within 200 ms: ignored
    testing::Spin(300);
    // The notice is in the window's notice line under the ECG, not a window over the traces.
    EXPECT_EQ(w.Notices()->currentMessage(), QStringLiteral("Маркер добавлен!"));
    EXPECT_GE(w.Notices()->geometry().top(), w.Image()->geometry().bottom());
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<TSimpleCaptionF*>(top) != nullptr && top->isVisible()) << "a notice over the ECG";
    testing::SaveScreenshot(&w, "live_under_load");
    {
      // F4: the page printed at once; with no printer it is a PDF in the report folder, and where
      // it went stays on screen until read.
      testing::TModalDriver driver;
      QTest::keyClick(&w, Qt::Key_F4);
      ASSERT_TRUE(testing::SpinUntil([&] { return !driver.Texts().empty(); }, 20000));
      EXPECT_EQ(driver.Texts()[0].rfind("Принтер не установлен. Отчет сохранен в файл:\n" + FDir.File("pdf"), 0), 0u)
          << driver.Texts()[0];
    }

    strip->btnPause->click();
    EXPECT_EQ(w.Run().Programm().State(), psPause);
    testing::Spin(1500);
    testing::SaveScreenshot(&w, "live_pause");
    strip->btnPause->click();
    EXPECT_EQ(w.Run().Programm().State(), psRunning);
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().Programm().State() == psRest; }, 30000));
    QTest::keyClick(&w, Qt::Key_F5);
    testing::Spin(2000);
    testing::SaveScreenshot(&w, "live_recovery");

    w.close();  // refused while recording
    EXPECT_TRUE(w.isVisible());
    testing::TModalDriver driver;  // "Прекратить съем ЭКГ?": yes
    strip->btnStop->click();
    EXPECT_EQ(driver.Texts(), std::vector<std::string>{"Прекратить съем ЭКГ?"});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.Run().Recording());
    EXPECT_TRUE(bic.WaitStatus("power", "25", 5s)) << "the load is still on: " << bic.Status("power");
  }
  // Read back: records end to end, powers per stage, the pressure after its entry, two markers.
  EXPECT_EQ(testing::CheckStoredRecords(exam, 140), (std::vector<int>{0, 50, 0, 50, 75, 100, 0}));
  const TDbValues rows = Query("select min(BEG_TIME), max(END_TIME) from ECG_DATA where REF_EXAMEN=?", {exam});
  const TDbValues markers = Query("select B_TIME from MARKER where EXAM_ID=?", {exam});
  EXPECT_EQ(markers.size(), 2u);
  for (const TDbValue& m : markers) {
    EXPECT_GE(m.AsDouble(), rows[0].AsDouble());
    EXPECT_LE(m.AsDouble(), rows[1].AsDouble());
  }
  EXPECT_FALSE(Query("select CHSS_TREND from EXAMEN where ID=?", {exam})[0].IsNull());
  // The pressure entry's next-stage signal is in the tone log.
  EXPECT_NE(ToneLog().find(" 3000 Hz 10 ms"), std::string::npos) << ToneLog();
  EXPECT_EQ(Query("select count(*) from REPORT")[0].AsInt64(), 1);
  EXPECT_EQ(QDir(QString::fromStdString(FDir.File("pdf"))).entryList(QDir::Files).size(), 1);
}

// A resting ECG: the reduced strip, STOP from the start, records of power 0, F2 without effect.
TEST_F(LiveWindowTest, RestingEcgRecordsUntilStop) {
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  Prepare(ecg, bic, 150);
  const int32_t exam = testing::AddExam(0);
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  {
    TEcgRTViewerF w({});
    w.Init(exam, -1);
    ASSERT_TRUE(w.TestDevices());
    w.StartRecording();
    w.show();
    EXPECT_TRUE(w.RestStrip()->isVisible());
    EXPECT_FALSE(w.StressStrip()->isVisible());
    const bool areas = w.Run().Model().GetGUIModel().GetMEnabled();
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(w.Run().Model().GetGUIModel().GetMEnabled(), areas);
    testing::Spin(7000);
    EXPECT_TRUE(w.RestStrip()->btnStop->isEnabled());
    testing::SaveScreenshot(&w, "live_resting");
    testing::TModalDriver driver;
    w.RestStrip()->btnStop->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  const TDbValues rows = Query("select sum(POWER), count(*) from ECG_DATA where REF_EXAMEN=?", {exam});
  EXPECT_EQ(rows[0].AsInt64(), 0);
  EXPECT_GE(rows[1].AsInt64(), 2);
}

// A heart rate above the threshold sounds the alarm and sends the load to recovery after 3 s; slow
// pedals colour the speed; an electrocardiograph silent for 6 s is noticed, tested again and read
// on, and the gap shows between the records.
TEST_F(LiveWindowTest, AlarmsRecoveryAndASilentElectrocardiograph) {
  // 75 beats a minute against a threshold of 60; the device falls silent 30 s after its start.
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording(), "--stall", "6000", "--stall-after", "15000"});
  testing::TBicDevsim bic(2, {"--speed", "50"});
  const int32_t exam = Prepare(ecg, bic, 60);
  FConfig->StopWorkloadAtAlarmChSS = true;
  const int32_t program = AddProgram();
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  InstallDeviceStateDialog();
  {
    TEcgRTViewerF w({});
    w.Init(exam, program);
    ASSERT_TRUE(w.TestDevices());
    w.StartRecording();
    w.show();
    StartLoad(w);
    TBicLiveEcgControlsFrame* strip = w.StressStrip();
    ASSERT_TRUE(testing::SpinUntil([&] { return strip->LastView().ChSSBack == TStripColor::Alarm; }, 5000));
    ASSERT_TRUE(testing::SpinUntil([&] { return strip->LastView().SpeedAlarm; }, 5000));
    testing::SaveScreenshot(&w, "live_load_alarm");
    // The recovery follows more than 3 s after the alarm began.
    ASSERT_TRUE(testing::SpinUntil([&] { return w.Run().Programm().State() == psPause; }, 8000));
    // The strip shows the recovery at once: a PAUSE pressed now is not taken for "continue".
    EXPECT_EQ(strip->Values().State, psPause);
    testing::Spin(1200);
    EXPECT_FALSE(strip->LastView().SpeedAlarm) << "slow pedals are no alarm in recovery";
    const std::string tones = ToneLog();
    EXPECT_NE(tones.find(" 4000 Hz 5 ms\n"), std::string::npos) << tones;

    // The silence: the watchdog stops reading, tests the device in its dialog (which closes by
    // itself once the device answers) and reads on.
    ASSERT_TRUE(testing::SpinUntil([&] { return w.WatchdogTrips() > 0; }, 40000));
    ASSERT_TRUE(testing::SpinUntil([&] { return QApplication::activeModalWidget() == nullptr && w.Run().EcgAlive(); }, 30000));
    testing::TModalDriver driver;
    EXPECT_FALSE(w.Banner()->isVisible() && w.Banner()->text().contains(QStringLiteral("ЭКГ не поступает")));
    testing::Spin(6000);
    driver.ThenAnswer(QMessageBox::Yes);
    strip->btnStop->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  TDeviceStateInfo::SetViewFactory(nullptr);
  const TDbValues rows = Query("select BEG_TIME, END_TIME from ECG_DATA where REF_EXAMEN=? order by BEG_TIME", {exam});
  ASSERT_GE(rows.size(), 2u * 8);
  double widest = 0;
  for (size_t i = 2; i < rows.size(); i += 2) widest = std::max(widest, (rows[i].AsDouble() - rows[i - 1].AsDouble()) * 86400);
  EXPECT_GT(widest, 3.0) << "the silence shows on the time axis";
  // Recorded after the gap: the last 6 s of spinning, at least.
  const double after = (rows[rows.size() - 1].AsDouble() - rows[rows.size() - 2].AsDouble()) * 86400;
  EXPECT_GT(after, 0.0);
}

}  // namespace
}  // namespace kv
