// The live examination window driven offscreen against kalvo-devsim's serial electrocardiograph
// (a shared LUDB recording) and protocol-2 ergometer: a short stress test from START to STOP, read
// back from the database.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "../model/exam_building.h"
#include "fBPEditor.h"
#include "fEcgRTViewer.h"
#include "forms_testing.h"
#include "frmBicLiveEcgControls.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uBicControlFactory.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class LiveWindowTest : public testing::TDbTest {
 protected:
  // A classic program of three 4-second stages: 50, 75 and 100 W.
  int32_t AddProgram() {
    Db().ExecSQL("insert into STRESS_PROGRAM (ID, PTYPE, NAME, DESCR) values (902, 2, 'Три ступени', '')");
    const int powers[] = {50, 75, 100};
    for (int i = 0; i < 3; ++i)
      Db().ExecSQL("insert into STRESS_PROGRAM_STEP (ID, STEP_POWER, STEP_TIME, REF_STRESS_PROGRAM) values (?, ?, 4, 902)",
                   {9020 + i, powers[i]});
    return 902;
  }
  // Spins until cond holds (false after the timeout).
  template <class TCond>
  bool SpinUntil(TCond cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > timeoutMs) return false;
      testing::Spin(50);
    }
    return true;
  }
};

TEST_F(LiveWindowTest, StressTestFromStartToStop) {
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  FConfig->SetEcgSource("serial_device_emulation");
  FConfig->SetEcgPortName(ecg.Path());
  FConfig->SetBicDeviceType(TBicControlFactory::kTypeVersion2);
  FConfig->SetBicPortName(bic.Path());
  FConfig->EnableWorkloadAfterPause = true;
  const std::string toneLog = FDir.File("tones.log");
  setenv("KALVO_TONE_LOG", toneLog.c_str(), 1);
  const int32_t exam = testing::AddExam(1, 180);
  const int32_t program = AddProgram();
  Db().ExecSQL("update PACIENT set PACIENT_NAME='Кузнецов Павел Андреевич' where ID=(select REF_PACIENT from EXAMEN where ID=?)", {exam});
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
    ASSERT_TRUE(SpinUntil([&] { return w.Run().ReferenceSecondsMissing() == 0; }, 30000));
    testing::Spin(1200);
    EXPECT_TRUE(strip->btnStart->isEnabled());
    strip->btnStart->click();
    ASSERT_EQ(w.Run().Programm().State(), psRunning);
    testing::Spin(1200);

    // Pressure: the popup under the pressure label, two fields and Enter.
    w.OnShowBPEditor();
    ASSERT_TRUE(w.BPEditor()->isVisible());
    testing::SaveScreenshot(w.BPEditor(), "live_pressure_popup");
    w.BPEditor()->edSystolic->setText("140");
    QTest::keyClick(w.BPEditor()->edSystolic, Qt::Key_Return);
    w.BPEditor()->edDiastolic->setText("85");
    QTest::keyClick(w.BPEditor()->edDiastolic, Qt::Key_Return);
    EXPECT_EQ(w.Run().Saver().PressureA(), 140);
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F5);  // within 200 ms: ignored
    testing::Spin(300);
    testing::SaveScreenshot(&w, "live_under_load");

    strip->btnPause->click();
    EXPECT_EQ(w.Run().Programm().State(), psPause);
    testing::Spin(1500);
    testing::SaveScreenshot(&w, "live_pause");
    strip->btnPause->click();
    EXPECT_EQ(w.Run().Programm().State(), psRunning);
    ASSERT_TRUE(SpinUntil([&] { return w.Run().Programm().State() == psRest; }, 30000));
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
  unsetenv("KALVO_TONE_LOG");

  // Read back: records end to end, powers per stage, the pressure after its entry, two markers.
  const TDbValues rows = Query("select BEG_TIME, END_TIME, POWER, PRESSURE_A from ECG_DATA where REF_EXAMEN=? order by BEG_TIME", {exam});
  ASSERT_GE(rows.size(), 4u * 5);
  const double ms = 1.0 / kMSecsPerDay;
  std::vector<int> powers;
  bool pressureSeen = false;
  for (size_t i = 0; i < rows.size(); i += 4) {
    if (i > 0) EXPECT_NEAR(rows[i].AsDouble(), rows[i - 3].AsDouble(), ms) << "record " << i / 4;
    if (powers.empty() || powers.back() != rows[i + 2].AsInteger()) powers.push_back(rows[i + 2].AsInteger());
    pressureSeen = pressureSeen || rows[i + 3].AsInteger() == 140;
    if (pressureSeen) EXPECT_EQ(rows[i + 3].AsInteger(), 140);
  }
  EXPECT_TRUE(pressureSeen);
  EXPECT_EQ(powers, (std::vector<int>{0, 50, 0, 50, 75, 100, 0}));
  const TDbValues markers = Query("select B_TIME from MARKER where EXAM_ID=?", {exam});
  EXPECT_EQ(markers.size(), 2u);
  for (const TDbValue& m : markers) {
    EXPECT_GE(m.AsDouble(), rows[0].AsDouble());
    EXPECT_LE(m.AsDouble(), rows[rows.size() - 3].AsDouble());
  }
  EXPECT_FALSE(Query("select CHSS_TREND from EXAMEN where ID=?", {exam})[0].IsNull());
  // The pressure entry's next-stage signal is in the tone log.
  std::ifstream tones(toneLog);
  const std::string log((std::istreambuf_iterator<char>(tones)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(" 3000 Hz 10 ms"), std::string::npos) << log;
}

}  // namespace
}  // namespace kv
