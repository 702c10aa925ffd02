// Snapshots: ST against a reference, alarm limits, the stage list, the emulated rhythm, threads and
// reference counting.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "analysis_testing.h"
#include "kv_config.h"
#include "kv_event.h"
#include "kv_exceptions.h"
#include "kv_smintmatrix.h"
#include "uPhoto.h"

namespace kv {
namespace {

constexpr int kLength = 7500;
constexpr double kScale = 0.00499 * 10;  // tenths of a millivolt per count

// A noise-free lead: beats every 450 samples from 400, each an R triangle of 400 counts, an ST
// segment `stShift` counts off the baseline (positive = depression, as values grow downward) from
// 25 to 119 samples after R (reached over the 5 samples before), and a broad T wave.
TSmintV MakeLead(int stShift, int length = kLength) {
  std::vector<int> v(static_cast<size_t>(length), 0);
  auto add = [&](int i, int value) {
    if (i >= 0 && i < length) v[static_cast<size_t>(i)] += value;
  };
  for (int p = 400; p < length; p += 450) {
    for (int k = -20; k <= 20; ++k) add(p + k, -400 * (20 - std::abs(k)) / 20);
    for (int k = 21; k < 120; ++k) add(p + k, k < 25 ? stShift * (k - 20) / 5 : stShift);
    for (int k = 0; k < 100; ++k) add(p + 120 + k, -(60 * k * (100 - k)) / 10000);
  }
  return TSmintV(v.begin(), v.end());
}

TSmintM MakeMatrix(const std::vector<std::pair<int, int>>& shifts = {}, int length = kLength) {
  TSmintM m;
  for (int lead = 0; lead < kLeadCount12; ++lead) {
    int shift = 0;
    for (const auto& [l, s] : shifts)
      if (l == lead) shift = s;
    m.push_back(MakeLead(shift, length));
  }
  return m;
}

IPhoto CalculatedPhoto(const TSmintM& data) {
  IPhoto p = TPhoto::Create();
  p->InitByFilteredEcg(data);
  p->Calculate();
  EXPECT_TRUE(p->IsCalculated());
  return p;
}

IPhoto PhotoWithST(float amplJ, float amplST) {
  TFRD frd{};
  for (TWaveMeasures& m : frd.Measures) {
    m.AmplJ = amplJ;
    m.AmplST = amplST;
  }
  IPhoto p = TPhoto::Create();
  p->InitFrd(frd);
  return p;
}

TEST(Photo, StRelativeToReferenceFollowsTheShiftOfEachLead) {
  // The leads step into their ST level right at the end of the R triangle: the rule-based J point
  // (10 ms after S) lies on the level, the wavelet one (the end of the QRS slope) on the step.
  struct TRuleBased {
    int32_t Saved = gRecognOptions.Method;
    TRuleBased() { gRecognOptions.Method = 0; }
    ~TRuleBased() { gRecognOptions.Method = Saved; }
  } ruleBased;
  const IPhoto ref = CalculatedPhoto(MakeMatrix());
  // Lead II elevated by 30 counts, V5 depressed by 40, V1 elevated by 10 (below the alarm limit).
  const IPhoto cur = CalculatedPhoto(MakeMatrix({{leadII, -30}, {leadV5, 40}, {leadV1, -10}}));
  struct TCase {
    int lead;
    double shift;  // expected ST change at J and I, tenths of a millivolt
    int state;     // default limits: I alarms at +-1.0, J alarms off
  };
  const TCase cases[] = {{leadI, 0, 0},           {leadII, 30 * kScale, kStAlarmI},
                         {leadV5, -40 * kScale, kStAlarmI}, {leadV1, 10 * kScale, 0},
                         {leadV6, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(kLeadNames12[static_cast<size_t>(c.lead)]);
    const TSTProperty rel = cur->GetSTProperty(ref.get(), c.lead);
    EXPECT_NEAR(rel.StJ, c.shift, 0.01);
    EXPECT_NEAR(rel.StI, c.shift, 0.01);
    const TSTProperty abs = cur->GetSTProperty(nullptr, c.lead);
    EXPECT_EQ(abs.StI, cur->GetFrd().Measures[static_cast<size_t>(c.lead)].AmplST);
    EXPECT_EQ(abs.StJ, cur->GetFrd().Measures[static_cast<size_t>(c.lead)].AmplJ);
    EXPECT_EQ(cur->GetAlarmState(ref.get(), c.lead, true), c.state);
    EXPECT_EQ(cur->GetAlarmState(ref.get(), c.lead, false), c.state);
    const TSTProperty self = cur->GetSTProperty(cur.get(), c.lead);
    EXPECT_EQ(self.StI, 0);
    EXPECT_EQ(self.StJ, 0);
  }
  // A fresh recognition of the same beats changes nothing.
  const TSTRecognStatistics stat = cur->CalcSTRecognStatistics();
  EXPECT_EQ(stat.AmplJMeanAbsChange, 0);
  EXPECT_EQ(stat.AmplSTMeanAbsChange, 0);
  EXPECT_EQ(stat.IsolineStableShare, 1);
  EXPECT_EQ(stat.AmplSTStableShare, 1);
  // Outside the lead scheme: nothing.
  EXPECT_EQ(cur->GetAlarmState(ref.get(), 12, true), 0);
  EXPECT_EQ(cur->GetSTProperty(ref.get(), -1).StI, 0);
}

TEST(Photo, AlarmLimitsAreInclusiveAndFollowTheSwitches) {
  constexpr float rJ = -0.25f, rI = 0.5f;  // the reference's levels
  TSTAlarmOpts all{true, true, true, true, /*StTop*/ 0.5, /*StDown*/ 0.75, /*StShift*/ 0.25};
  auto off = [&](bool TSTAlarmOpts::*sw) {
    TSTAlarmOpts o = all;
    o.*sw = false;
    return o;
  };
  struct TCase {
    const char* name;
    float dJ, dI;  // shift from the reference
    TSTAlarmOpts opts;
    int state;
  };
  const TCase cases[] = {
      {"I down inside", 0, -2.25f, all, 0},          {"I down at", 0, -2.5f, all, kStAlarmI},
      {"I down beyond", 0, -2.75f, all, kStAlarmI},  {"I up inside", 0, 2.25f, all, 0},
      {"I up at", 0, 2.5f, all, kStAlarmI},          {"I up beyond", 0, 2.75f, all, kStAlarmI},
      {"J up inside", 4.75f, 0, all, 0},             {"J up at", 5.0f, 0, all, kStAlarmJ},
      {"J up beyond", 5.25f, 0, all, kStAlarmJ},     {"J down inside", -7.25f, 0, all, 0},
      {"J down at", -7.5f, 0, all, kStAlarmJ},       {"J down beyond", -7.75f, 0, all, kStAlarmJ},
      {"both", 5.25f, -2.75f, all, kStAlarmJ | kStAlarmI},
      {"I down off", 0, -2.75f, off(&TSTAlarmOpts::IDownEnable), 0},
      {"I up off", 0, 2.75f, off(&TSTAlarmOpts::IUpEnable), 0},
      {"J up off", 5.25f, 0, off(&TSTAlarmOpts::JUpEnable), 0},
      {"J down off", -7.75f, 0, off(&TSTAlarmOpts::JDownEnable), 0},
      {"I down off, I up on", 0, -2.75f, off(&TSTAlarmOpts::IDownEnable), 0},
  };
  const IPhoto ref = PhotoWithST(rJ, rI);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IPhoto cur = PhotoWithST(rJ + c.dJ, rI + c.dI);
    EXPECT_EQ(cur->GetAlarmState(ref.get(), leadV5, true, c.opts), c.state);   // relative values
    EXPECT_EQ(cur->GetAlarmState(ref.get(), leadV5, false, c.opts), c.state);  // limits moved
  }
  const TSTAlarmLevels lv = ref->GetAlarmLevels(ref.get(), leadI, all);
  EXPECT_EQ(lv.IUpper, 3.0);
  EXPECT_EQ(lv.ILower, -2.0);
  EXPECT_EQ(lv.JUpper, 4.75);
  EXPECT_EQ(lv.JLower, -7.75);
}

TEST(Photo, AlarmLimitsComeFromTheConfigurationOrItsDefaults) {
  // Without a configuration: 0.1 mV, J alarms off, I alarms on.
  EXPECT_EQ(PhotoWithST(0, -1.0f)->GetAlarmState(nullptr, leadI, false), kStAlarmI);
  EXPECT_EQ(PhotoWithST(0, -0.9f)->GetAlarmState(nullptr, leadI, false), 0);
  EXPECT_EQ(PhotoWithST(-5.0f, 0)->GetAlarmState(nullptr, leadI, false), 0);
  testing::TScopedConfig config("uphoto");
  config->AlarmStJDownEnable = true;
  config->AlarmStIDownEnable = false;
  config->AlarmStDown = 0.5;
  EXPECT_EQ(PhotoWithST(-5.0f, -9.0f)->GetAlarmState(nullptr, leadI, false), kStAlarmJ);
  EXPECT_EQ(PhotoWithST(-4.9f, -9.0f)->GetAlarmState(nullptr, leadI, false), 0);
}

TEST(Photo, UnfilteredSnapshotGetsABeatEverySecond) {
  testing::TScopedConfig config("uphoto");
  config->FilterUse = false;  // the metrological mode
  struct TCase {
    int length;
    int beats;
  };
  for (const TCase c : {TCase{500, 0}, TCase{501, 0}, TCase{752, 1}, TCase{7500, 14}}) {
    SCOPED_TRACE(c.length);
    TSmintM data = MakeMatrix({}, c.length);
    CalculateExtChannels(data);  // consistent derived leads, which the calculation derives again
    const IPhoto p = TPhoto::Create();
    p->InitByReadEcg(data);
    p->Calculate();
    TPhotoLock lock(*p);
    const TChSSRec& rec = p->GetChSS();
    ASSERT_EQ(rec.Count, c.beats);
    EXPECT_EQ(rec.Valid, c.beats > 0);
    EXPECT_EQ(p->IsCalculated(), c.beats > 0);
    for (int i = 0; i < c.beats; ++i) {
      EXPECT_EQ(rec.RPos[static_cast<size_t>(i)], 250 + 500 * i);
      EXPECT_EQ(rec.RAmpl[static_cast<size_t>(i)], 1);
    }
    if (c.beats > 0) {
      EXPECT_EQ(rec.ChSS, 60);
      EXPECT_EQ(p->GetFrd().ChSS, 60);
    }
    // Filtered with its own (disabled) settings: the samples stay as they were.
    EXPECT_TRUE(p->IsFiltered());
    EXPECT_EQ(*p->GetData(), data);
  }
}

TEST(PhotoList, StagesLoadsDurationsAndInactiveStages) {
  TPhotoList list;
  EXPECT_THROW(list.First(), EAssertionFailed);
  EXPECT_EQ(list.GetBasePhoto(), nullptr);
  const double sec = 1.0 / 86400;
  const double starts[] = {0, 61.4, 61.4 + 61.5, 200, 300};
  const int loads[] = {0, 0, 50, 100, 0};
  for (int i = 0; i < 5; ++i) {
    IPhoto p = TPhoto::Create();
    p->InitPower(loads[i]);
    p->InitTime(1000.0 + starts[i] * sec);
    if (i == 0) p->InitByReadEcg(TSmintM(12, TSmintV(7500)));
    list.Add(p);
  }
  EXPECT_EQ(list.GetBasePhoto(), list[1]);
  EXPECT_EQ(list.GetPhotoWithMaxPower(), list[3]);
  EXPECT_EQ(list.GetFirstRestPhoto(), list[4]);
  EXPECT_TRUE(list.IsMaxPower(3));
  EXPECT_FALSE(list.IsMaxPower(2));
  EXPECT_NEAR(list.GetStepDuration(0) / sec, 15, 1e-6);
  EXPECT_NEAR(list.GetStepDuration(1) / sec, 61, 1e-6);
  EXPECT_NEAR(list.GetStepDuration(2) / sec, 62, 1e-6);
  EXPECT_NEAR(list.GetStepTimeSinceBeg(3) / sec, 200, 1e-6);
  EXPECT_EQ(list.GetStepTimeSinceBeg(0), 0);
  try {
    list.GetStepDuration(5);
    FAIL() << "no error for a bad index";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Индекс находится за пределами диапазона!"), std::string::npos);
  }

  // An inactive stage stays in the list but leaves the active count; Clear keeps the flag.
  EXPECT_EQ(list.GetActiveCount(), 5);
  list[2]->InitActive(false);
  list[2]->Clear();
  EXPECT_FALSE(list[2]->GetActive());
  EXPECT_EQ(list.GetActiveCount(), 4);
  EXPECT_EQ(list.GetPhotoWithMaxPower(), list[3]);

  TFRD frd{};
  frd.ChSS = 150;
  list[4]->InitFrd(frd);  // a rest stage
  EXPECT_TRUE(list.HasBiggerHR(150, false));
  EXPECT_FALSE(list.HasBiggerHR(150, true));
  EXPECT_FALSE(list.HasBiggerHR(151, false));

  TPhotoList loaded;  // the first stage already under load: no rest stage before it
  loaded.Add(TPhoto::Create());
  loaded.First()->InitPower(25);
  EXPECT_EQ(loaded.GetBasePhoto(), nullptr);
  EXPECT_EQ(loaded.GetFirstRestPhoto(), nullptr);
}

TEST(Photo, OperatorBeatsToggleWithinTwentySamples) {
  struct TCase {
    TIntV before;
    int32_t position;
    TIntV after;
  };
  const TCase cases[] = {{{500, 990, 1500}, 1000, {500, 1500}},
                         {{500, 1500}, 1000, {500, 1500, 1000}},
                         {{500, 980, 1020}, 1000, {500, 1020}},
                         {{}, 1000, {1000}}};
  for (const TCase& c : cases) {
    const IPhoto p = TPhoto::Create();
    p->InitCustomChSSPicks(c.before);
    p->AddCustomChSSPosition(c.position);
    EXPECT_EQ(p->GetCustomChSSArr(), c.after);
  }
}

TEST(Photo, ConcurrentCalculationsAndReadsSeeOneConsistentResult) {
  const IPhoto ref = CalculatedPhoto(MakeMatrix());
  const IPhoto shared = TPhoto::Create();
  shared->InitByReadEcg(MakeMatrix({{leadV5, 40}}));
  auto event = std::make_shared<TKvEvent>(kWaitPhotoCalculationEventName);
  shared->Calculate(event);  // on the "Photo calc thread"
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t == 0) shared->Calculate();  // waits on the lock, then does nothing more
        {
          TPhotoLock lock(*shared);
          // Either nothing yet or the whole result: never a half-written one.
          const bool calc = shared->IsCalculated();
          if (calc != (shared->GetFrd().ChSS > 0) || (calc && !shared->GetChSS().Valid)) bad = true;
        }
        (void)shared->GetSTProperty(ref.get(), leadV5);
        (void)ref->GetSTProperty(shared.get(), leadV5);  // the reverse order never deadlocks
        (void)shared->GetAlarmState(ref.get(), leadV5, t % 2 == 0);
        if (shared->GetData()->size() != 12u) bad = true;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  ASSERT_TRUE(event->WaitFor(60000));
  EXPECT_FALSE(bad);
  ASSERT_TRUE(shared->IsCalculated());
  // Filtering takes part of the step away; the depression stays beyond the alarm limit.
  EXPECT_LT(shared->GetSTProperty(ref.get(), leadV5).StI, -1.0);
  EXPECT_EQ(shared->GetAlarmState(ref.get(), leadV5, true), kStAlarmI);
  // Already calculated: the event is not touched.
  shared->Calculate(event);
  EXPECT_TRUE(event->IsSet());
}

TEST(Photo, LastReferenceFreesTheSnapshotEvenDuringABackgroundCalculation) {
  std::weak_ptr<TPhoto> watch;
  auto event = std::make_shared<TKvEvent>(kWaitPhotoCalculationEventName);
  {
    IPhoto p = TPhoto::Create();
    watch = p;
    p->InitByReadEcg(MakeMatrix());
    IPhoto copy = p;  // a second holder, as the live storage and the window hold one
    p.reset();
    EXPECT_FALSE(watch.expired());
    copy->Calculate(event);
  }  // the calculation thread is now the only holder
  ASSERT_TRUE(event->WaitFor(60000));
  EXPECT_TRUE(watch.expired());

  // A snapshot shared by several threads lives until the last of them lets it go.
  IPhoto p = TPhoto::Create();
  watch = p;
  std::vector<std::thread> threads;
  TKvEvent go("go");
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([copy = p, &go]() mutable {
      go.WaitFor();
      for (int i = 0; i < 100; ++i) (void)IPhoto(copy)->GetPower();
      copy.reset();
    });
  p.reset();
  EXPECT_FALSE(watch.expired());
  go.Set();
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(watch.expired());
}

TEST(KvEvent, AutoResetLetsOneWaitThroughManualResetStaysSet) {
  TKvEvent manual(kSaveDataEventName, true);
  EXPECT_FALSE(manual.WaitFor(0));
  manual.Set();
  EXPECT_TRUE(manual.WaitFor(0));
  EXPECT_TRUE(manual.WaitFor(0));
  manual.Reset();
  EXPECT_FALSE(manual.WaitFor(0));
  TKvEvent autoReset("auto", false, true);
  EXPECT_TRUE(autoReset.WaitFor(0));
  EXPECT_FALSE(autoReset.WaitFor(0));
}

}  // namespace
}  // namespace kv
