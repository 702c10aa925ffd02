// Stress programs: their storage and list, the runtime on a simulated clock with the virtual
// ergometer, and the submaximal heart-rate table.
#include <gtest/gtest.h>

#include <vector>

#include "../db/db_testing.h"
#include "StressProgramModel.h"
#include "uBicControl_virt.h"
#include "uProgrammObj.h"
#include "uSubMaxChSSModel.h"
#include "uUiDispatcher.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kv {
namespace {

// A runtime on a simulated clock: the test moves time on in 200 ms ticks.
class TRun {
 public:
  // The clock returns Now. Each save is logged as its offset from Start. A fixed random seed makes
  // the stochastic powers repeat from run to run.
  explicit TRun(const TStressProgram& program) : Obj(nullptr, [this] { return Now; }) {
    Obj.AssignSaveCallback([this] { Saves.push_back(Now - Start); });
    Obj.AssignBicObject(&Bic);
    Obj.SeedRandom(7);
    Obj.LoadProgramm(program);
  }
  void Begin() {
    // Start is set before Obj.Start, so the save that Start makes is logged as 0.
    Start = Now;
    Obj.Start();
  }
  // Ticks until ms have passed.
  void Advance(uint32_t ms) {
    // Only whole ticks are made: the loop runs while t < ms, so a span that is not a multiple of
    // kTickMs gets one more tick.
    for (uint32_t t = 0; t < ms; t += TProgrammObj::kTickMs) {
      Now += TProgrammObj::kTickMs;
      Obj.OnTimer();
    }
  }
  // Ticks until the program has run for ms since Begin.
  void AdvanceTo(uint32_t ms) {
    while (Now - Start < ms) Advance(TProgrammObj::kTickMs);
  }
  uint32_t Elapsed() const { return Now - Start; }

  // Every expectation uses Now - Start, so the starting value does not show in them.
  uint32_t Now = 100000;
  uint32_t Start = 0;
  std::vector<uint32_t> Saves;
  // Bic is declared before Obj, so it is built before Obj and destroyed after it.
  TBicControl_virt Bic{"virtual"};
  TProgrammObj Obj;
};

// Builds a program from (watts, seconds) pairs of the given kind, classic by default.
TStressProgram Classic(std::vector<std::pair<int, int>> stages, uint8_t kind = pkClassic) {
  TStressProgram p;
  p.Kind = kind;
  for (auto [w, s] : stages) p.Steps.push_back({0, w, s});
  return p;
}

// Stage 0 still runs at 179800 and ends at 180000. Stage 1 ends at 360000 and the program rests at
// 25 W. Saves come at start, at each stage end, at each whole minute of rest (420000, 480000), and
// at Stop (490000).
TEST(ProgrammObj, ClassicProgramSavesAtStagesThenEveryMinuteOfRest) {
  TRun run(Classic({{25, 180}, {50, 180}}));
  EXPECT_EQ(run.Obj.State(), psReady);
  run.Begin();
  EXPECT_EQ(run.Obj.State(), psRunning);
  EXPECT_EQ(run.Bic.GetSrcPower(), 25);
  run.AdvanceTo(179800);
  EXPECT_EQ(run.Obj.StepIndex(), 0);
  run.AdvanceTo(180000);
  EXPECT_EQ(run.Obj.StepIndex(), 1);
  run.AdvanceTo(181000);
  EXPECT_EQ(run.Bic.GetSrcPower(), 50) << "the ergometer hears of the stage within a second";
  run.AdvanceTo(359800);
  EXPECT_EQ(run.Obj.State(), psRunning);
  run.AdvanceTo(360000);
  EXPECT_EQ(run.Obj.State(), psRest);
  EXPECT_EQ(run.Obj.GetCurrentPower(), 25);
  run.AdvanceTo(490000);
  run.Obj.Stop();
  EXPECT_EQ(run.Obj.State(), psStopped);
  EXPECT_EQ(run.Saves, (std::vector<uint32_t>{0, 180000, 360000, 420000, 480000, 490000}));
  EXPECT_EQ(run.Bic.GetSrcPower(), 25);
  EXPECT_FALSE(run.Obj.TimerRunning());
}

// During the 1800 s stage a save comes every 180 s of program time, from 360000 up to 1980000.
TEST(ProgrammObj, LongStageSavesEveryThreeMinutes) {
  TRun run(Classic({{25, 180}, {50, 1800}, {25, 180}}, pkStandard));
  run.Begin();
  run.AdvanceTo(180000 + 1800000);
  // The stage end at 1980 s is also a 180 s mark: the intermediate save and the stage-end save
  // come in the same tick (the second one finds nothing new to store).
  std::vector<uint32_t> expected{0, 180000};
  for (uint32_t t = 360000; t <= 1980000; t += 180000) expected.push_back(t);
  expected.push_back(1980000);
  EXPECT_EQ(run.Saves, expected);
  EXPECT_EQ(run.Obj.StepIndex(), 2);
}

// Power is sampled 1 s into each 30 s block; every sample must be a multiple of 5 between 25 and
// 100, and at least one must differ. Rest starts at the first 30 s boundary after the 300 s load.
// Saves come at start, after 180 s and at the end of the load.
TEST(ProgrammObj, StochasticProgramChangesPowerEveryHalfMinuteThenRests) {
  TRun run(Classic({{50, 300}, {100, 0}}, pkStochastic));
  run.Begin();
  std::vector<int> powers;
  // The loop ends early once the program leaves the running state, so later samples are not taken
  // at rest power.
  for (int block = 0; block < 12 && run.Obj.State() == psRunning; ++block) {
    run.Advance(1000);
    powers.push_back(run.Bic.GetSrcPower());
    run.Advance(29200);
  }
  EXPECT_EQ(run.Obj.State(), psRest);
  EXPECT_GE(run.Obj.LoadTime(), 300000);
  EXPECT_LT(run.Obj.LoadTime(), 300000 + 31000) << "rest at the first boundary after the load time";
  ASSERT_GE(powers.size(), 10u);
  bool changed = false;
  for (int p : powers) {
    EXPECT_EQ(p % 5, 0);
    EXPECT_GE(p, 25);
    EXPECT_LE(p, 100);
    changed |= p != powers[0];
  }
  EXPECT_TRUE(changed);
  ASSERT_EQ(run.Saves.size(), 3u);  // start, the boundary after 180 s, the end of the load
  EXPECT_GE(run.Saves[1], 180000u);
  EXPECT_LT(run.Saves[1], 215000u);
}

// Pausing 280000 ms in means 180 s of stage 1 plus 100 s of stage 2. During the 40 s pause the
// power is 25 W. After the continue, stage 2 still needs 80 s, so rest begins after exactly 80000
// ms more. Total time 400000 includes the pause, while load time 360000 does not. The pause and
// the continue each add a save, at 280000 and 320000.
TEST(ProgrammObj, PauseStopsTheStageClockButNotTheTotal) {
  TRun run(Classic({{25, 180}, {50, 180}}));
  run.Begin();
  run.Advance(280000);  // 100 s into stage 2
  run.Obj.Pause();
  EXPECT_EQ(run.Obj.State(), psPause);
  run.Advance(2000);
  EXPECT_EQ(run.Bic.GetSrcPower(), 25);
  run.Advance(38000);
  // A second Pause call continues the program.
  run.Obj.Pause();  // continue
  EXPECT_EQ(run.Obj.State(), psRunning);
  run.Advance(79800);
  EXPECT_EQ(run.Obj.State(), psRunning);
  run.Advance(200);
  EXPECT_EQ(run.Obj.State(), psRest);
  EXPECT_EQ(run.Obj.TotalTime(), 400000);
  EXPECT_EQ(run.Obj.LoadTime(), 360000);
  EXPECT_EQ(run.Saves, (std::vector<uint32_t>{0, 180000, 280000, 320000, 400000}));
}

// A held load (no ECG arrives) stays on its stage and power however long the hold lasts; the total
// time and the saves go on, and the stage goes on from where it stood once released.
TEST(ProgrammObj, HeldLoadStaysOnItsStageUntilReleased) {
  // Held 50 s into the 60 s first stage, the program stays on stage 0 at 25 W for 120 s.
  // GetLostStepTime keeps the 50000 already run. After release the remaining 10 s pass: at 9800 it
  // is still stage 0, and 200 ms later it is stage 1. Load time 61000 is the 60 s stage plus 1 s
  // of stage 1.
  TRun run(Classic({{25, 60}, {50, 60}, {75, 60}}));
  run.Begin();
  run.Advance(50000);
  run.Obj.SetHold(true);
  EXPECT_TRUE(run.Obj.Held());
  run.Advance(120000);  // two stages' worth of time
  EXPECT_EQ(run.Obj.State(), psRunning);
  EXPECT_EQ(run.Obj.StepIndex(), 0) << "the load went up while held";
  EXPECT_EQ(run.Bic.GetSrcPower(), 25);
  EXPECT_EQ(run.Obj.GetLostStepTime(), 50000);
  EXPECT_EQ(run.Obj.TotalTime(), 170000);
  run.Obj.SetHold(false);
  run.Advance(9800);
  EXPECT_EQ(run.Obj.StepIndex(), 0);
  run.Advance(200);
  EXPECT_EQ(run.Obj.StepIndex(), 1);
  run.Advance(1000);
  EXPECT_EQ(run.Bic.GetSrcPower(), 50);
  EXPECT_EQ(run.Obj.LoadTime(), 61000) << "the held time is no load time of the program";

  // A stochastic load keeps its power and its remaining load time while held.
  TRun random(Classic({{50, 60}, {100, 0}}, pkStochastic));
  // The held stochastic load keeps its power through ten 30 s blocks, and its load time stays at
  // the 1000 ms reached before the hold.
  random.Begin();
  random.Advance(1000);
  const int32_t power = random.Bic.GetSrcPower();
  random.Obj.SetHold(true);
  for (int i = 0; i < 10; ++i) {
    random.Advance(30000);
    EXPECT_EQ(random.Bic.GetSrcPower(), power);
  }
  EXPECT_EQ(random.Obj.State(), psRunning);
  EXPECT_EQ(random.Obj.LoadTime(), 1000);
}

// A manual 120 W reaches the ergometer within a second. SetStepNum(0) restarts stage 0 from 0 s
// and sets 25 W at once, with no tick between. It also saves at 201000. An index past the last
// stage is ignored, and stage 1 follows 180 s after the restart.
TEST(ProgrammObj, StageChoiceAndManualPower) {
  TRun run(Classic({{25, 180}, {50, 180}}));
  run.Begin();
  run.Advance(200000);
  run.Obj.SetManualPower(120);
  run.Advance(1000);
  EXPECT_EQ(run.Bic.GetSrcPower(), 120);
  run.Obj.SetStepNum(0);  // back to the first stage from 0 s
  EXPECT_EQ(run.Obj.StepIndex(), 0);
  EXPECT_EQ(run.Obj.GetLostStepTime(), 0);
  EXPECT_EQ(run.Bic.GetSrcPower(), 25);
  EXPECT_EQ(run.Saves.back(), 201000u);
  run.Obj.SetStepNum(5);  // no such stage
  EXPECT_EQ(run.Obj.StepIndex(), 0);
  run.Advance(180000);
  EXPECT_EQ(run.Obj.StepIndex(), 1);
}

// BuildPowerV works before Start. It gives one point per stage plus a closing 0 W point, with
// times as fractions of a day: 180 s is 180/86400, and the end at 240 s is 240/86400.
TEST(ProgrammObj, PowerCurveAndStateTexts) {
  TRun run(Classic({{25, 180}, {50, 60}}));
  TPowerPointV points;
  run.Obj.BuildPowerV(points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].Power, 50);
  EXPECT_DOUBLE_EQ(points[1].Time, 180.0 / 86400);
  EXPECT_EQ(points[2].Power, 0);
  EXPECT_DOUBLE_EQ(points[2].Time, 240.0 / 86400);
  EXPECT_EQ(ProgramStateText(psRest), "ОТДЫХ");
  EXPECT_EQ(ProgramStateText(psRunning), "ПН выполняется");
}

TEST(ProgrammObj, RealTimerHandsItsTicksToTheInterfaceThread) {
  TQueuedUiDispatcher ui;
  // With a dispatched timer, ticks are run by whichever thread serves ui; here that is the test's
  // thread, which serves the queue for up to 3 s.
  TProgrammObj obj(std::make_unique<TDispatchedTimer>(ui));
  std::thread::id tickThread;
  int updates = 0;
  obj.AssignUpdateGUICallback([&](TProgrammObj&) {
    tickThread = std::this_thread::get_id();
    ++updates;
  });
  obj.LoadProgramm(Classic({{25, 180}}));
  obj.Start();
  EXPECT_TRUE(obj.TimerRunning());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (updates < 2 && std::chrono::steady_clock::now() < end) ui.WaitAndServe(std::chrono::milliseconds(50));
  EXPECT_GE(updates, 2);
  EXPECT_EQ(tickThread, std::this_thread::get_id());
  // Stopping on this thread while the timer thread waits for it with a tick does not deadlock.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  // Stop is called without serving ui, so it must end the timer by itself.
  obj.Stop();
  EXPECT_EQ(obj.State(), psStopped);
  EXPECT_FALSE(obj.TimerRunning());
}

// The table rate depends on age and sex. At 100 % the threshold equals the rate, 174 for a
// 45-year-old man. "x5 %" has no leading number, so it falls back to 75.
TEST(SubMaxChSS, TableAndThreshold) {
  const struct {
    int age;
    bool male;
    double rate;
  } cases[] = {{21, true, 194.2}, {35, true, 182.5}, {65, true, 159.5}, {35, false, 184.0},
               {61, false, 162.4}, {15, true, 195.0}, {85, false, 157.0}, {45, true, 174.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TSubMaxChSSModel::Get(c.age, c.male), c.rate) << c.age;
  EXPECT_EQ(TSubMaxChSSModel::Threshold(45, true, "85 %"), 148);
  EXPECT_EQ(TSubMaxChSSModel::Threshold(45, true, "100%"), 174);
  EXPECT_EQ(TSubMaxChSSModel::LevelPercent("x5 %"), 75);
}

using TProgramDbTest = testing::TDbTest;

// The seeded database holds four programs whose steps load in ID order. DbIdToIndex(4) is 3, and
// an unknown ID throws. An appended stochastic program lands at index 4 and can be found by
// content, and "стандарт" finds the seed by name regardless of case. After ApplyToDB, the edit to
// program 1 is kept and the deleted program 2 is gone, leaving the new program at index 3. No step
// rows remain for ID 3, which index 2 held, going by the index 3 that ID 4 has above.
TEST_F(TProgramDbTest, SeedProgramsLoadByIdOrderAndNewOnesAreStored) {
  TStressProgramModel model;
  ASSERT_EQ(model.Count(), 4);
  const TStressProgram& first = model.GetStressProgram(0);
  EXPECT_EQ(first.Name, "Постинфарктный");
  ASSERT_EQ(first.Steps.size(), 8u);
  EXPECT_EQ(first.Steps[1].Power, 50) << "stages by ID, whatever the order they were written in";
  EXPECT_EQ(first.Steps[2].Power, 75);
  EXPECT_EQ(model.BuildStepDescr(0, 0), " 1.   25 Вт; 03:00");
  EXPECT_EQ(model.DbIdToIndex(4), 3);
  EXPECT_THROW(model.DbIdToIndex(99), EAssertionFailed);
  EXPECT_EQ(Query("select gen_id(GEN_STRESS_PROGRAM, 0) from rdb$database")[0].AsInteger(), 46)
      << "the generator caught up with the seed stages";

  // A new stochastic program's defaults give the name "50 Вт(макс 100) 5 Мин", with a trailing
  // space.
  TStressProgram stoch = TStressProgramModel::NewProgram(pkStochastic, nullptr);
  EXPECT_EQ(TStressProgramModel::BuildAutoProgName(stoch), "Стохаст. 50 Вт(макс 100) 5 Мин ");
  stoch.Name = TStressProgramModel::BuildAutoProgName(stoch);
  model.Append(stoch);
  int index = -1;
  EXPECT_TRUE(model.IsProgramExists(stoch, index));
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(model.IsProgramExists("стандарт"));
  model.GetStressProgram(1).Steps.push_back({0, 250, 60});
  model.AssignEditState(1);
  model.GetStressProgram(2).EditState = esDeleted;
  EXPECT_TRUE(model.IsModified());
  model.ApplyToDB();
  EXPECT_GT(model.GetStressProgram(4).ID, 46);

  TStressProgramModel again;
  ASSERT_EQ(again.Count(), 4);
  EXPECT_EQ(again.GetStressProgram(1).Steps.back().Power, 250);
  EXPECT_EQ(again.GetStressProgram(3).Name, "Стохаст. 50 Вт(макс 100) 5 Мин ");
  EXPECT_EQ(again.GetStressProgram(3).Kind, pkStochastic);
  EXPECT_EQ(Query("select count(*) from STRESS_PROGRAM_STEP where REF_STRESS_PROGRAM = 3"), TDbValues{0});
}

TEST_F(TProgramDbTest, StandardSeedProgramRunsItsSevenStages) {
  // The run starts empty and then loads the seed program by its database ID.
  TRun run{TStressProgram{}};
  run.Obj.LoadDBProgramm(4);  // "Стандарт"
  EXPECT_EQ(run.Obj.GetStressProgram().Name, "Стандарт");
  run.Begin();
  std::vector<int> powers;
  // Power is sampled 1 s into each 180 s stage; after seven stages the program is at rest.
  for (int stage = 0; stage < 7; ++stage) {
    run.Advance(1000);
    powers.push_back(run.Bic.GetSrcPower());
    run.Advance(179000);
  }
  EXPECT_EQ(powers, (std::vector<int>{50, 100, 150, 175, 200, 225, 250}));
  EXPECT_EQ(run.Obj.State(), psRest);
  try {
    // An ID with no stored program throws EProgrammObj with the message below; reaching FAIL means
    // no exception came.
    run.Obj.LoadDBProgramm(77);
    FAIL();
  } catch (const EProgrammObj& e) {
    EXPECT_EQ(std::string(e.what()),
              "ОШИБКА! Загрузка программы нагрузок не удалась.\rВероятно неправильно указан идентификатор "
              "программы в БД.");
  }
}

}  // namespace
}  // namespace kv
