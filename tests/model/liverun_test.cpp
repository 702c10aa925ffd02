// A stress test recorded headless from the simulated devices: the serial electrocardiograph and
// the ergometer of protocol 2 run by kalvo-devsim, the live storage, the writer and a real database.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "exam_building.h"
#include "live_readback_testing.h"
#include "live_serving_testing.h"
#include "uBicControl.h"
#include "BackgrDbWriter.h"
#include "dmExam.h"
#include "uEcgSource.h"
#include "uBaseEcgStorage.h"
#include "uFileEcgSource.h"
#include "uExamModel.h"
#include "uKVSound.h"
#include "uLiveRun.h"
#include "uUiDispatcher.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class TCountingSink : public IToneSink {
 public:
  void PlayTone(int, int) override { ++Tones; }
  std::atomic<int> Tones{0};
};

// The alarm tones (4000 Hz) played.
class TAlarmSink : public IToneSink {
 public:
  void PlayTone(int hz, int) override {
    if (hz == 4000) ++Alarms;
    if (hz == 3100) ++Beats;
  }
  std::atomic<int> Alarms{0}, Beats{0};
};

class LiveRunTest : public testing::TDbTest {
 protected:
  // A classic program of three 4-second stages: 50, 75 and 100 W.
  static int32_t AddProgram() { return testing::AddClassicProgram(901, {50, 75, 100}, 4); }
  void Serve(TLiveRun& run, int ms) { FServing.Serve(run, ms); }
  testing::TLiveServing FServing;
};

TEST_F(LiveRunTest, StressTestFromStartToStopIsStoredWhole) {
  testing::TDevsim ecg({"serial"});
  testing::TBicDevsim bic(2);
  FConfig->SetEcgSource("serial_device_emulation");
  FConfig->SetEcgPortName(ecg.Path());
  FConfig->EnableWorkloadAfterPause = true;
  const int32_t exam = testing::AddExam(1, 150);
  const int32_t program = AddProgram();
  Db().GetFIBDatabase().DefaultTransaction().Commit();

  TExamModel model;
  TLiveRunParts parts = FServing.StressParts(bic.Path(), std::make_unique<TCountingSink>());
  {
    TLiveRun run(model, std::move(parts));
    run.Init(exam, program);
    ASSERT_TRUE(run.IsStress());
    run.TestEcg();
    run.TestBic();
    run.Start();
    EXPECT_GT(run.ReferenceSecondsMissing(), 0);
    EXPECT_EQ(run.TakeReference(), nullptr);  // too little ECG for the reference yet
    for (int waited = 0; run.ReferenceSecondsMissing() > 0 && waited < 40; ++waited) Serve(run, 500);
    IPhoto reference = run.TakeReference();
    ASSERT_NE(reference, nullptr);
    reference->Calculate();
    run.StartLoad(reference);
    EXPECT_EQ(run.Programm().State(), psRunning);
    Serve(run, 1500);
    EXPECT_TRUE(run.EnterPressure(5000, 80).has_value());
    EXPECT_FALSE(run.EnterPressure(140, 85).has_value());
    EXPECT_TRUE(run.SetMarker().has_value());
    run.PauseOrContinue();
    EXPECT_EQ(run.Programm().State(), psPause);
    Serve(run, 1500);
    run.PauseOrContinue();
    EXPECT_EQ(run.Programm().State(), psRunning);
    for (int waited = 0; run.Programm().State() == psRunning && waited < 40; ++waited) Serve(run, 500);
    EXPECT_EQ(run.Programm().State(), psRest);
    EXPECT_TRUE(run.SetMarker().has_value());
    Serve(run, 2000);
    run.Stop();
    EXPECT_TRUE(bic.WaitStatus("power", "25", 5s)) << "the load is still on: " << bic.Status("power");
  }

  // Before START, the first stage, the pause, the stage continued, the next two, the recovery.
  EXPECT_EQ(testing::CheckStoredRecords(exam, 140), (std::vector<int>{0, 50, 0, 50, 75, 100, 0}));
  EXPECT_EQ(Query("select count(*) from ECG_DATA where REF_EXAMEN=? and PRESSURE_A=140 and PRESSURE_B<>85", {exam})[0].AsInt64(), 0);
  const TDbValues rows = Query("select min(BEG_TIME), max(END_TIME) from ECG_DATA where REF_EXAMEN=?", {exam});
  const TDateTime first = rows[0].AsDouble(), last = rows[1].AsDouble();
  const TDbValues markers = Query("select B_TIME from MARKER where EXAM_ID=?", {exam});
  ASSERT_EQ(markers.size(), 2u);
  for (const TDbValue& m : markers) {
    EXPECT_GE(m.AsDouble(), first);
    EXPECT_LE(m.AsDouble(), last);
  }
  EXPECT_FALSE(Query("select CHSS_TREND from EXAMEN where ID=?", {exam})[0].IsNull());
}

// An electrocardiograph that answers its test and then refuses to start.
class TRefusingSource : public TFileEcgSource {
 public:
  void Start(TEcgDataCallback, void*) override { throw TEcgSourceException("Электрокардиограф не запустился"); }
};

// A source failing to start after the writer began ends the writer again (the main connection is
// open), so the examination left without ECG can be dropped at once.
TEST_F(LiveRunTest, ASourceThatFailsToStartLeavesNoWriterRunning) {
  const int32_t exam = testing::AddExam(0);
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  TExamModel model;
  TLiveRunParts parts;
  parts.Ui = FServing.Ui;
  FServing.Ui->BindToCurrentThread();
  parts.Source = std::make_unique<TRefusingSource>();
  {
    TLiveRun run(model, std::move(parts));
    run.Init(exam, -1);
    EXPECT_THROW(run.Start(), TEcgSourceException);
    run.Stop();  // as the window does after a failed start
    EXPECT_FALSE(run.Recording());
    EXPECT_FALSE(TBackgrDbWrited::Running()) << "the writer still runs after the failed start";
    EXPECT_TRUE(Db().GetConnected()) << "the main connection is still closed";
    if (TBackgrDbWrited::Running()) TBackgrDbWrited::SureClosed();
  }
  EXPECT_TRUE(TExamDM::DropWithoutEcg(exam, true));
  EXPECT_EQ(Count("EXAMEN"), 0);
}

// The electrocardiograph falls silent under load and is found again, then is ended for good:
// while no ECG arrives there is no heart rate (no stale one, no trend points), the alarm sounds and
// the load stays on its stage; the device found again is read on after the gap; the operator may
// let the program go on without ECG. A PAUSE pressed on a strip that still showed the load does not
// turn an automatic recovery back into load.
TEST_F(LiveRunTest, SilentElectrocardiographHoldsTheLoadAndShowsNoHeartRate) {
  auto alarms = std::make_unique<TAlarmSink>();
  TAlarmSink* sink = alarms.get();
  // Silent for 10 s from 35 s after a start (17500 frames of 2 ms).
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording(), "--stall", "10000", "--stall-after", "17500"});
  testing::TBicDevsim bic(2);
  FConfig->SetEcgSource("serial_device_emulation");
  FConfig->SetEcgPortName(ecg.Path());
  const int32_t exam = testing::AddExam(1, 180);
  const int32_t program = testing::AddClassicProgram(904, {40, 60, 80, 100, 120, 140}, 10);
  Db().GetFIBDatabase().DefaultTransaction().Commit();

  TExamModel model;
  TLiveRun run(model, FServing.StressParts(bic.Path(), std::move(alarms)));
  run.Init(exam, program);
  run.TestEcg();
  run.TestBic();
  run.Start();
  for (int waited = 0; run.ReferenceSecondsMissing() > 0 && waited < 40; ++waited) Serve(run, 500);
  IPhoto reference = run.TakeReference();
  ASSERT_NE(reference, nullptr);
  reference->Calculate();
  run.StartLoad(reference);
  ASSERT_EQ(run.Programm().State(), psRunning);
  for (int waited = 0; run.Refresh().Strip.ChSS == 0 && waited < 20; ++waited) Serve(run, 500);
  EXPECT_GT(run.Refresh().Strip.ChSS, 30);

  // One trend point per snapshot (one every 2 s), not one per refresh.
  const size_t before = run.Saver().Trend().size();
  Serve(run, 6000);
  const TChSSPointArrOld trend = run.Saver().Trend();
  EXPECT_LE(trend.size() - before, 4u);
  for (size_t i = 1; i < trend.size(); ++i) EXPECT_NE(trend[i].GetSec(), trend[i - 1].GetSec()) << i;

  // The silence: noticed, the device tested again aside and started again, which brings it back
  // (the simulated device stalls once per start); then the load goes on and a new heart rate comes.
  for (int waited = 0; run.EcgLosses() == 0 && waited < 120; ++waited) Serve(run, 500);
  ASSERT_EQ(run.EcgLosses(), 1);
  for (int waited = 0; run.EcgLost() && waited < 40; ++waited) Serve(run, 500);
  ASSERT_FALSE(run.EcgLost());
  EXPECT_FALSE(run.Programm().Held());
  for (int waited = 0; run.Refresh().Strip.ChSSMissing && waited < 20; ++waited) Serve(run, 500);
  EXPECT_GT(run.Refresh().Strip.ChSS, 30);

  // Ended for good: no heart rate, the alarm, no trend points, the load held longer than a stage;
  // then the operator lets it go on.
  const int alarmsBefore = sink->Alarms;
  ecg.Terminate();
  for (int waited = 0; !run.EcgLost() && waited < 20; ++waited) Serve(run, 500);
  ASSERT_TRUE(run.EcgLost());
  const int held = run.Programm().StepIndex();
  const size_t points = run.Saver().Trend().size();
  Serve(run, 2000);
  const TLiveRefresh r = run.Refresh();
  EXPECT_TRUE(r.Strip.EcgLost);
  EXPECT_TRUE(r.Strip.ChSSMissing);
  EXPECT_FALSE(r.RatePoint.has_value());
  EXPECT_EQ(BuildLiveStripView(r.Strip, {}).ChSS, "—");
  EXPECT_GT(sink->Alarms, alarmsBefore);
  EXPECT_TRUE(run.EcgWatch().LoadHeld);
  Serve(run, 12000);
  EXPECT_EQ(run.Programm().StepIndex(), held) << "the load went on while no ECG came";
  EXPECT_EQ(run.Saver().Trend().size(), points);
  EXPECT_TRUE(run.EcgWatch().CanContinue);
  EXPECT_FALSE(run.EcgWatch().Retry.LastError.empty());
  EXPECT_TRUE(run.ContinueWithoutEcg());
  EXPECT_FALSE(run.EcgWatch().LoadHeld);
  for (int waited = 0; run.Programm().StepIndex() == held && waited < 30; ++waited) Serve(run, 500);
  EXPECT_EQ(run.Programm().StepIndex(), held + 1);

  // The recovery went on by itself; a PAUSE meant for the load shown running is not a continue.
  FConfig->EnableWorkloadAfterPause = true;
  ASSERT_TRUE(run.AutoPause());
  run.PauseOrContinue(psRunning);
  EXPECT_EQ(run.Programm().State(), psPause);
  run.PauseOrContinue(psPause);
  EXPECT_EQ(run.Programm().State(), psRunning);
  run.Stop();
  EXPECT_TRUE(bic.WaitStatus("power", "25", 5s)) << "the load is still on: " << bic.Status("power");
  // Stopped: no beat clicks of the rate measured before the loss (the alarm held them back till now).
  const int beats = sink->Beats;
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(sink->Beats, beats) << "beats of a stale rate after the stop";
}

}  // namespace
}  // namespace kv
