#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kv_datetime.h"
#include "uAutoConclusion.h"
#include "uPhoto.h"

namespace kv {
namespace {

// One stage: load (W), duration (s), heart rate, systolic and diastolic pressure (0 = missing).
struct TStage {
  int32_t Power = 0;
  int32_t Sec = 0;
  int32_t Rate = 0;
  int32_t Sys = 0;
  int32_t Dia = 0;
};
using TStages = std::vector<TStage>;

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0);

// The rate of a stage as the operator's edit leaves it: written into the recognition record.
void SetRate(const IPhoto& photo, int32_t rate) {
  TPhotoLock lock(*photo);
  TFRD frd = photo->GetFrd();
  frd.ChSS = rate;
  photo->InitFrd(frd);
}

// Stage snapshots saved at the end of each stage: the first one lasts as long as its samples, the
// others from the previous snapshot's time to their own.
struct TRun {
  TPhotoList List;
  TAutoConclusionModel Model;
};

std::unique_ptr<TRun> RunStages(const TStages& stages, int32_t thresholdHR = 0) {
  auto run = std::make_unique<TRun>();
  TDateTime time = kStart;
  for (size_t i = 0; i < stages.size(); ++i) {
    const TStage& s = stages[i];
    IPhoto photo = TPhoto::Create();
    if (i == 0)
      photo->InitByReadEcg(TSmintM(1, TSmintV(static_cast<size_t>(s.Sec) * kSamplesPerSecond)));
    else
      time += s.Sec / 86400.0;
    photo->InitTime(time);
    photo->InitPower(s.Power);
    photo->InitPressure(s.Sys, s.Dia);
    SetRate(photo, s.Rate);
    run->List.Add(photo);
  }
  run->Model.BeginUpdate();
  run->Model.SetThresholdHR(thresholdHR);
  run->Model.SetPhotoList(&run->List);
  run->Model.EndUpdate();
  return run;
}

// One-minute recovery stages at 0 W with the given rates and pressures.
TStages WithRecovery(TStages stages, const TStages& minutes) {
  for (TStage m : minutes) {
    m.Power = 0;
    m.Sec = 60;
    stages.push_back(m);
  }
  return stages;
}

// ---- Whole examinations ----

TEST(AutoConclusion, NormalProtocolWithRestThreeLoadsAndRecovery) {
  // Rest 70 120/80; 50, 100, 150 W of 3 min; five recovery minutes.
  const auto run = RunStages(WithRecovery({{0, 15, 70, 120, 80},
                                     {50, 180, 100, 140, 80},
                                     {100, 180, 125, 160, 85},
                                     {150, 180, 150, 180, 90}},
                                    {{0, 0, 120, 170, 85},
                                     {0, 0, 100, 150, 85},
                                     {0, 0, 90, 130, 85},
                                     {0, 0, 74, 124, 84},
                                     {0, 0, 72, 120, 80}}),
                       140);
  const TAutoConclusionModel& m = run->Model;
  // Work: 50*3 + 100*3 + 150*3 = 900 W*min.
  EXPECT_DOUBLE_EQ(m.GetPerformedWork(), 900.0);
  // Every load held 3 min: threshold 150, tolerance high (>= 125).
  EXPECT_EQ(m.GetThreshPower(), 150);
  EXPECT_EQ(m.GetTolerance(), TAutoConclusionModel::tolHigh);
  // Double product: 150 * 180 div 100 = 270.
  EXPECT_EQ(m.GetDoubleMult(), 270);
  // HR: 74 <= 70 + 5 at the fourth recovery minute (240 s after the peak) -> 4.
  EXPECT_EQ(m.GetHRRecoveryTime(), 4);
  // BP: 124 <= 125 and 84 <= 85 at the same stage -> 4.
  EXPECT_EQ(m.GetBPRecoveryTime(), 4);
  // PWC: T = 540 s; minutes 120, 100, 90, 74, 72; S = 100 + 90 + 74 = 264;
  // 540 * 50 / 264 = 102.27 -> 102 > 50 -> satisfactory.
  EXPECT_EQ(m.GetPWCClass(), TAutoConclusionModel::pwcSatisfactory);
  // 150 >= 140.
  EXPECT_TRUE(m.GetThresholdReached());
  // 180 >= 160, 90 >= 50, BP recovery 4 and HR recovery 4 within 1..7 -> physiological.
  EXPECT_EQ(m.GetBPReaction(), TAutoConclusionModel::bprPhysiological);
  EXPECT_TRUE(m.GetNoConclusionText());
  EXPECT_EQ(m.GetChangeMask(), 0);
}

TEST(AutoConclusion, TestStoppedDuringLoad) {
  // Stopped 100 s into 100 W: no recovery stage.
  const auto run = RunStages({{0, 15, 72, 125, 80}, {50, 180, 110, 150, 85}, {100, 100, 150, 175, 90}}, 140);
  const TAutoConclusionModel& m = run->Model;
  // Work: 50*3 + 100*100/60 = 150 + 166.67.
  EXPECT_DOUBLE_EQ(m.GetPerformedWork(), 150.0 + 100.0 * 100.0 / 60.0);
  // 100 W held 100 s >= 60 -> 100, tolerance medium.
  EXPECT_EQ(m.GetThreshPower(), 100);
  EXPECT_EQ(m.GetTolerance(), TAutoConclusionModel::tolMedium);
  // 150 * 175 = 26250 div 100 = 262 (truncated).
  EXPECT_EQ(m.GetDoubleMult(), 262);
  // No recovery stage: nothing recovered, no class (the peak is the last stage).
  EXPECT_EQ(m.GetHRRecoveryTime(), 0);
  EXPECT_EQ(m.GetBPRecoveryTime(), 0);
  EXPECT_EQ(m.GetPWCClass(), TAutoConclusionModel::pwcNotDetermined);
  // 175 >= 160, BP not recovered -> hypertensive (90 >= 50).
  EXPECT_EQ(m.GetBPReaction(), TAutoConclusionModel::bprHypertensive);
}

TEST(AutoConclusion, NoLoadAtAllOrNoStagesGiveNothing) {
  // Stopped before the load: rest stages only, high pressure and rate at rest.
  const auto rest = RunStages({{0, 15, 150, 170, 90}, {0, 60, 150, 170, 90}, {0, 60, 150, 170, 90}}, 140);
  const auto empty = RunStages({}, 140);
  for (const TAutoConclusionModel* m : {&rest->Model, &empty->Model}) {
    EXPECT_EQ(m->GetPerformedWork(), 0.0);
    EXPECT_EQ(m->GetThreshPower(), 0);
    EXPECT_EQ(m->GetTolerance(), TAutoConclusionModel::tolLow);
    EXPECT_EQ(m->GetDoubleMult(), 0);
    EXPECT_EQ(m->GetHRRecoveryTime(), 0);
    EXPECT_EQ(m->GetBPRecoveryTime(), 0);
    EXPECT_EQ(m->GetPWCClass(), TAutoConclusionModel::pwcNotDetermined);
    EXPECT_EQ(m->GetBPReaction(), TAutoConclusionModel::bprNotDetermined);
  }
  EXPECT_TRUE(rest->Model.GetThresholdReached());  // 150 >= 140, at rest
  EXPECT_FALSE(empty->Model.GetThresholdReached());
}

// ---- Threshold power, tolerance and work ----

struct TThresholdCase {
  const char* Name;
  TStages Stages;
  int32_t ThreshPower;
  uint8_t Tolerance;
  double Work;
};

TEST(AutoConclusion, ThresholdPowerToleranceAndWork) {
  const std::vector<TThresholdCase> cases = {
      // 50 W 180 s, 100 W 180 s, 150 W only 40 s: 100, medium; 150 + 300 + 150*40/60 = 550.
      {"peak held too briefly", {{0, 15}, {50, 180}, {100, 180}, {150, 40}, {0, 60}}, 100, 1, 550.0},
      // Two 125 W stages of 40 s add up to 80 s: 125, high; 125*80/60.
      {"consecutive equal loads add up", {{0, 15}, {125, 40}, {125, 40}, {0, 60}}, 125, 2, 125.0 * 80 / 60},
      // No load held a minute: 0, low; (50+100+150)*30/60 = 150.
      {"never held a minute", {{0, 15}, {50, 30}, {100, 30}, {150, 30}, {0, 60}}, 0, 0, 150.0},
      // 100 W, 125 W, 100 W of 40 s each: a different load in between breaks the sum; 0.
      {"sum broken by another load", {{0, 15}, {100, 40}, {125, 40}, {100, 40}}, 0, 0, 325.0 * 40 / 60},
      // Exactly 60 s counts, 59 s does not: 75, medium; 75 + 100*59/60.
      {"one minute exactly", {{0, 15}, {75, 60}, {100, 59}}, 75, 1, 75.0 + 100.0 * 59 / 60},
      // The first stage carries 50 W: only loads above it count (work and threshold); 100*1.
      {"first stage under load", {{50, 15}, {50, 60}, {100, 60}}, 100, 1, 100.0},
      // Tolerance boundaries: 50 low, 51 and 124 medium, 125 high.
      {"50 W", {{0, 15}, {50, 60}, {0, 60}}, 50, 0, 50.0},
      {"51 W", {{0, 15}, {51, 60}, {0, 60}}, 51, 1, 51.0},
      {"124 W", {{0, 15}, {124, 60}, {0, 60}}, 124, 1, 124.0},
      {"125 W", {{0, 15}, {125, 60}, {0, 60}}, 125, 2, 125.0},
  };
  for (const TThresholdCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto run = RunStages(c.Stages);
    EXPECT_EQ(run->Model.GetThreshPower(), c.ThreshPower);
    EXPECT_EQ(run->Model.GetTolerance(), c.Tolerance);
    EXPECT_DOUBLE_EQ(run->Model.GetPerformedWork(), c.Work);
  }
}

// ---- Recovery times ----

struct TRecoveryCase {
  const char* Name;
  TStage Base;
  TStage Peak;
  TStages Minutes;  // one-minute recovery stages
  int32_t HR;
  int32_t BP;
};

TEST(AutoConclusion, RecoveryTimes) {
  const TStage base{0, 15, 70, 120, 80};
  const TStage peak{100, 180, 150, 180, 90};
  const std::vector<TRecoveryCase> cases = {
      // HR 74 <= 75 at minute 3; BP 124/84 <= 125/85 at minute 3.
      {"both at minute 3", base, peak, {{0, 0, 110, 150, 90}, {0, 0, 90, 130, 85}, {0, 0, 74, 124, 84}}, 3, 3},
      // 75 counts, 76 does not; 125/85 counts, 126 or 86 does not.
      {"limits inclusive", base, peak, {{0, 0, 76, 126, 80}, {0, 0, 75, 120, 86}, {0, 0, 90, 125, 85}}, 2, 3},
      // Never back within 5: 0.
      {"never recovered", base, peak, {{0, 0, 110, 150, 90}, {0, 0, 90, 140, 88}, {0, 0, 80, 130, 86}}, 0, 0},
      // Stages without rate or pressure (0) are skipped, not taken as recovered at minute 1.
      {"missing values in recovery", base, peak, {{0, 0, 0, 0, 0}, {0, 0, 72, 0, 80}, {0, 0, 72, 120, 80}}, 2, 3},
      // Missing base values: nothing to recover to.
      {"base missing", {0, 15, 0, 0, 0}, peak, {{0, 0, 70, 120, 80}}, 0, 0},
      // Missing peak values: nothing to recover from.
      {"peak missing", base, {100, 180, 0, 0, 90}, {{0, 0, 70, 120, 80}}, 0, 0},
      // Only the diastolic missing at the base stops the pressure only.
      {"base diastolic missing", {0, 15, 70, 120, 0}, peak, {{0, 0, 70, 120, 80}}, 1, 0},
      // Rate not above the base (150 >= 140), systolic 115 not above 120 - 5: no recovery to time.
      {"no rise", {0, 15, 150, 120, 80}, {100, 180, 140, 115, 80}, {{0, 0, 70, 110, 70}}, 0, 0},
      // Systolic 116 > 115 is a rise: recovered at once.
      {"smallest pressure rise", base, {100, 180, 150, 116, 80}, {{0, 0, 90, 116, 80}}, 0, 1},
  };
  for (const TRecoveryCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto run = RunStages(WithRecovery({c.Base, c.Peak}, c.Minutes));
    EXPECT_EQ(run->Model.GetHRRecoveryTime(), c.HR);
    EXPECT_EQ(run->Model.GetBPRecoveryTime(), c.BP);
  }
}

TEST(AutoConclusion, RecoveryCountsFromThePeakToTheFirstRestStage) {
  // A 25 W cool-down of 2 min before the rest: the search starts at the first 0 W stage, the time
  // counts from the peak: 120 s + 60 s -> 3 minutes. The cool-down's own 72 does not count.
  const auto run = RunStages({{0, 15, 70, 120, 80},
                        {100, 180, 150, 180, 90},
                        {25, 120, 72, 120, 80},
                        {0, 60, 74, 124, 84}});
  EXPECT_EQ(run->Model.GetHRRecoveryTime(), 3);
  EXPECT_EQ(run->Model.GetBPRecoveryTime(), 3);
  // A long recovery counts whole minutes past the hour: 0 W after 61.5 minutes -> 61.
  const auto late = RunStages({{0, 15, 70, 120, 80}, {100, 180, 150, 180, 90}, {0, 3690, 74, 124, 84}});
  EXPECT_EQ(late->Model.GetHRRecoveryTime(), 61);
  EXPECT_EQ(late->Model.GetBPRecoveryTime(), 61);
}

// ---- Working capacity class ----

struct TPWCCase {
  const char* Name;
  TStages Stages;
  int32_t PWCClass;
};

TEST(AutoConclusion, WorkingCapacityClass) {
  const TStage rest{0, 15, 70, 120, 80};
  const std::vector<TPWCCase> cases = {
      // T = 303 s; minutes 120, 100, 100, 100: S = 300; 303*50/300 = 50.5 -> 50 (halves to even)
      // -> reduced.
      {"index 50.5", WithRecovery({rest, {100, 303, 150}}, {{0, 0, 120}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}),
       1},
      // T = 306 s: 306*50/300 = 51 -> satisfactory.
      {"index 51", WithRecovery({rest, {100, 306, 150}}, {{0, 0, 120}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}),
       2},
      // Three recovery minutes only: not determined.
      {"three minutes", WithRecovery({rest, {100, 306, 150}}, {{0, 0, 120}, {0, 0, 100}, {0, 0, 100}}), 0},
      // A minute without a rate among the second to fourth: not determined.
      {"missing rate", WithRecovery({rest, {100, 306, 150}}, {{0, 0, 120}, {0, 0, 100}, {0, 0, 0}, {0, 0, 100}}),
       0},
      // 90 s recovery stages 130, 110, 80, 70: minutes at 90, 180, 270, 360 s -> 130, 110, 110, 80,
      // 70, 70; S = 110 + 110 + 80 = 300; T = 306 -> 51 -> satisfactory.
      {"several minutes in one stage",
       {rest, {100, 306, 150}, {0, 90, 130}, {0, 90, 110}, {0, 90, 80}, {0, 90, 70}},
       2},
      // Two peak stages: the load ends at the second (the first is not followed by a lower load);
      // a 0 W pause in the load adds nothing: T = 120 + 120 + 60 = 300; S = 300 -> 50 -> reduced.
      {"two peaks and a pause",
       WithRecovery({rest, {50, 120, 100}, {0, 60, 90}, {150, 120, 140}, {150, 60, 150}},
                    {{0, 0, 120}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}),
       1},
      // The peak is one of the last two stages: no recovery phase.
      {"peak near the end", {rest, {100, 306, 150}, {0, 300, 100}}, 0},
  };
  for (const TPWCCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunStages(c.Stages)->Model.GetPWCClass(), c.PWCClass);
  }
}

// ---- Blood-pressure reaction ----

struct TReactionCase {
  const char* Name;
  int32_t Sys, Dia;    // at the peak
  int32_t PeakRate;
  int32_t ThresholdHR;
  int32_t HRMinute;  // recovery minute where the rate is back (0 = never)
  int32_t BPMinute;  // recovery minute where the pressure is back (0 = never)
  uint8_t Reaction;
};

TEST(AutoConclusion, BloodPressureReaction) {
  const std::vector<TReactionCase> cases = {
      {"high, both recovered", 180, 90, 150, 140, 3, 3, 1},
      {"high, BP back at 7", 170, 80, 150, 140, 2, 7, 1},
      {"high, BP back at 9", 170, 80, 150, 140, 2, 9, 2},
      {"high, HR never back", 160, 80, 150, 140, 0, 3, 2},
      {"high, diastolic 45", 170, 45, 150, 140, 3, 3, 3},
      {"high, diastolic 50", 170, 50, 150, 140, 3, 3, 1},
      // 159 < 160; 146 >= 150 - 5 reaches the threshold.
      {"normal, threshold reached", 159, 80, 146, 150, 3, 3, 1},
      {"normal, HR never back", 150, 80, 146, 150, 0, 3, 4},
      {"normal, BP back at 8", 150, 80, 146, 150, 3, 8, 4},
      // 144 < 150 - 5.
      {"normal, threshold not reached", 150, 80, 144, 150, 3, 3, 0},
      {"threshold not set", 150, 80, 146, 0, 3, 3, 0},
      {"no pressure at the peak", 0, 0, 146, 150, 3, 0, 0},
  };
  for (const TReactionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStages minutes;
    for (int m = 1; m <= 9; ++m) {
      const bool hrBack = c.HRMinute != 0 && m >= c.HRMinute;
      const bool bpBack = c.BPMinute != 0 && m >= c.BPMinute;
      minutes.push_back({0, 0, hrBack ? 72 : 110, bpBack ? 120 : 140, bpBack ? 80 : 90});
    }
    const auto run = RunStages(WithRecovery({{0, 15, 70, 120, 80}, {100, 180, c.PeakRate, c.Sys, c.Dia}}, minutes),
                         c.ThresholdHR);
    EXPECT_EQ(run->Model.GetHRRecoveryTime(), c.HRMinute);
    EXPECT_EQ(run->Model.GetBPRecoveryTime(), c.Sys > 0 ? c.BPMinute : 0);
    EXPECT_EQ(run->Model.GetBPReaction(), c.Reaction);
  }
}

// ---- Changes and notification ----

TEST(AutoConclusion, EachChangeNotifiesEveryOtherSubscriberOnce) {
  const auto run = RunStages({{0, 15, 70, 120, 80}, {100, 120, 140, 170, 90}, {0, 60, 90, 130, 85}}, 140);
  TAutoConclusionModel& m = run->Model;
  int a = 0, b = 0;
  const int keyA = 0, keyB = 0;
  std::vector<const void*> senders;
  m.Subscribe(&keyA, [&](const void* sender) { ++a; senders.push_back(sender); });
  m.Subscribe(&keyB, [&](const void*) { ++b; });
  ASSERT_EQ(m.GetDoubleMult(), 238);  // 140 * 170 div 100

  // The wizard (A) edits the peak's rate: the results follow at once, only B is told.
  SetRate(run->List.Get(1), 150);
  m.RaiseEvent_PhotosHRChanged(&keyA);
  EXPECT_EQ(m.GetDoubleMult(), 255);  // 150 * 170 div 100
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 1));

  // Unattributed changes reach both; the same threshold again is no change.
  run->List.Get(1)->InitPower(150);
  m.RaiseEvent_PhotosPowerChanged();
  run->List.Get(1)->InitPressure(180, 90);
  m.RaiseEvent_PhotosBPChanged();
  m.SetThresholdHR(140);
  m.Recalculate();  // nothing pending
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(2, 3));
  EXPECT_EQ(senders, (std::vector<const void*>{nullptr, nullptr}));
  EXPECT_EQ(m.GetThreshPower(), 150);
  EXPECT_EQ(m.GetDoubleMult(), 270);

  // A nested bracket recalculates once at its outermost end; changes by A and B inside it reach
  // both, since each must hear of the other's.
  m.BeginUpdate();
  m.BeginUpdate();
  m.SetThresholdHR(160, &keyA);
  m.RaiseEvent_PhotosBPChanged(&keyB);
  m.EndUpdate();
  EXPECT_TRUE(m.IsUpdating());
  EXPECT_NE(m.GetChangeMask(), 0);
  EXPECT_TRUE(m.GetThresholdReached());  // not yet recalculated
  m.EndUpdate();
  EXPECT_FALSE(m.IsUpdating());
  EXPECT_FALSE(m.GetThresholdReached());  // 150 < 160
  EXPECT_EQ(m.GetChangeMask(), 0);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, 4));

  // Changes by B alone inside a bracket: one call, to A only; an unsubscribed key hears nothing.
  m.BeginUpdate();
  m.RaiseEvent_PhotosHRChanged(&keyB);
  m.RaiseEvent_PhotosPowerChanged(&keyB);
  m.EndUpdate();
  m.EndUpdate();  // unmatched: nothing
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(4, 4));
  EXPECT_EQ(senders.back(), &keyB);
  m.Unsubscribe(&keyA);
  m.SetPhotoList(nullptr);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(4, 5));
  EXPECT_EQ(m.GetThreshPower(), 0);
  EXPECT_EQ(m.GetDoubleMult(), 0);
}

}  // namespace
}  // namespace kv
