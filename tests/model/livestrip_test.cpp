// The live control strip's rules: texts, alarm colours and button states per program state, the
// blood-pressure prompt and the automatic recovery on a heart rate above the threshold.
#include <gtest/gtest.h>

#include "uLiveAlarms.h"
#include "uLiveStrip.h"

namespace kv {
namespace {

TLiveStripOptions Stress() {
  TLiveStripOptions o;
  o.Stress = true;
  o.Recording = true;
  o.MaxPressureA = 140;
  o.MaxPressureB = 90;
  o.InitialPressureA = 130;
  o.DownPressure = 20;
  o.AlarmSpeed = true;
  return o;
}

TEST(LiveStripTest, Texts) {
  TLiveStripValues v;
  v.ChSS = 97;
  v.ChSSMax = 150;
  v.PressureA = 120;
  v.PressureB = 80;
  v.Power = 75;
  v.Speed = 60;
  v.TotalMs = 754900;
  v.LostMs = 61999;
  v.StepMs = 180000;
  v.State = psRunning;
  const TLiveStripView s = BuildLiveStripView(v, Stress());
  EXPECT_EQ(s.ChSS, "97");
  EXPECT_EQ(s.Threshold, "(150 - порог.)");
  EXPECT_EQ(s.Pressure, "120/80 ");  // padded to more than 6 characters
  EXPECT_EQ(s.Power, "75");
  EXPECT_EQ(s.Speed, "60 об");
  EXPECT_EQ(s.Total, "12:34");
  EXPECT_EQ(s.Lost, "01:01");
  EXPECT_EQ(s.Step, "03:00");
  EXPECT_EQ(s.State, "(ПН выполняется)");
  EXPECT_EQ(s.PrintCaption, "ЭКГ  нагрузки");
  EXPECT_EQ(s.PrintHint, "Печать отчета ЭКГ  нагрузки - F4");
  v.Power = 0;
  EXPECT_EQ(BuildLiveStripView(v, Stress()).PrintCaption, "ЭКГ  покоя");
}

// No ECG: no number for the heart rate (not the last one measured), and the alarm colour.
TEST(LiveStripTest, LostEcgShowsNoHeartRate) {
  struct TCase {
    bool Lost, Missing;
    const char* ChSS;
    TStripColor Back;
  };
  const TCase cases[] = {
      {false, false, "97", TStripColor::Normal},
      {true, true, "—", TStripColor::Alarm},
      {false, true, "—", TStripColor::Normal},  // back, before the first new heart rate
  };
  for (const TCase& c : cases) {
    TLiveStripValues v;
    v.ChSS = 97;
    v.State = psRunning;
    v.EcgLost = c.Lost;
    v.ChSSMissing = c.Missing;
    const TLiveStripView s = BuildLiveStripView(v, Stress());
    EXPECT_EQ(s.ChSS, c.ChSS) << c.Lost << c.Missing;
    EXPECT_EQ(s.ChSSBack, c.Back) << c.Lost << c.Missing;
  }
}

TEST(LiveStripTest, ButtonsAndLayoutPerState) {
  struct TCase {
    TProgramState State;
    bool AfterPause;
    bool Start, Pause, Stop, LostLarge, StepVisible;
    TStripColor Power, Total;
  };
  const TCase cases[] = {
      {psStopped, false, false, false, false, false, true, TStripColor::Black, TStripColor::Black},
      {psReady, false, true, false, true, false, true, TStripColor::Black, TStripColor::Black},
      {psRunning, false, false, true, true, false, true, TStripColor::Black, TStripColor::Black},
      {psPause, false, false, false, true, true, false, TStripColor::Silver, TStripColor::Grey},
      {psPause, true, false, true, true, true, false, TStripColor::Silver, TStripColor::Grey},
      {psRest, true, false, false, true, true, false, TStripColor::Silver, TStripColor::Grey},
  };
  for (const TCase& c : cases) {
    TLiveStripValues v;
    v.State = c.State;
    TLiveStripOptions o = Stress();
    o.WorkloadAfterPause = c.AfterPause;
    const TLiveStripView s = BuildLiveStripView(v, o);
    SCOPED_TRACE(static_cast<int>(c.State) * 10 + c.AfterPause);
    EXPECT_EQ(s.StartEnabled, c.Start);
    EXPECT_EQ(s.PauseEnabled, c.Pause);
    EXPECT_EQ(s.StopEnabled, c.Stop);
    EXPECT_EQ(s.LostLarge, c.LostLarge);
    EXPECT_EQ(s.StepVisible, c.StepVisible);
    EXPECT_EQ(s.PowerText, c.Power);
    EXPECT_EQ(s.TotalText, c.Total);
  }
}

// START before the reference ECG is recorded, or while no ECG arrives: disabled, with the seconds
// still to wait on it and the reason in its hint; its own caption once it may be pressed.
TEST(LiveStripTest, StartWaitsForTheReferenceEcg) {
  struct TCase {
    const char* What;
    TProgramState State;
    int32_t WaitSec;
    bool Lost;
    bool Enabled;
    const char *Caption, *Hint;
  };
  const TCase cases[] = {
      {"ready", psReady, 0, false, true, "СТАРТ", "Начать программу нагрузок"},
      {"12 s to record", psReady, 12, false, false, "СТАРТ\nчерез 12 с",
       "Старт станет доступен, когда будет записана исходная ЭКГ (еще 12 с)"},
      {"1 s to record", psReady, 1, false, false, "СТАРТ\nчерез 1 с",
       "Старт станет доступен, когда будет записана исходная ЭКГ (еще 1 с)"},
      {"no ECG", psReady, 0, true, false, "СТАРТ", "ЭКГ не поступает: нагрузку начинать нельзя"},
      {"no ECG, 5 s to record", psReady, 5, true, false, "СТАРТ", "ЭКГ не поступает: нагрузку начинать нельзя"},
      {"running", psRunning, 0, false, false, "СТАРТ", "Начать программу нагрузок"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLiveStripValues v;
    v.State = c.State;
    v.StartWaitSec = c.WaitSec;
    v.EcgLost = c.Lost;
    const TLiveStripView s = BuildLiveStripView(v, Stress());
    EXPECT_EQ(s.StartEnabled, c.Enabled);
    EXPECT_EQ(s.StartCaption, c.Caption);
    EXPECT_EQ(s.StartHint, c.Hint);
  }
}

TEST(LiveStripTest, AlarmColours) {
  struct TCase {
    const char* What;
    int32_t ChSS, PressureA, PressureB, Speed, LostMs;
    TProgramState State;
    bool ChSSAlarm, NeedPressure;
    TStripColor ChSSBack, PressureBack, SpeedBack, Lost;
  };
  using C = TStripColor;
  const TCase cases[] = {
      {"quiet", 120, 130, 80, 60, 0, psRunning, false, false, C::Normal, C::Transparent, C::Transparent, C::Black},
      {"rate above threshold", 160, 130, 80, 60, 0, psRunning, true, false, C::Alarm, C::Transparent, C::Transparent, C::Black},
      {"systolic above its maximum", 120, 150, 80, 60, 0, psRunning, false, false, C::Normal, C::Alarm, C::Transparent, C::Black},
      {"diastolic above its maximum", 120, 130, 95, 60, 0, psRunning, false, false, C::Normal, C::Alarm, C::Transparent, C::Black},
      {"systolic fallen 21 below the initial", 120, 109, 70, 60, 0, psRunning, false, false, C::Normal, C::Alarm, C::Transparent, C::Black},
      {"systolic fallen 20", 120, 110, 70, 60, 0, psRunning, false, false, C::Normal, C::Transparent, C::Transparent, C::Black},
      {"not measured", 120, 0, 0, 60, 0, psRunning, false, false, C::Normal, C::Transparent, C::Transparent, C::Black},
      {"pressure wanted", 120, 150, 80, 60, 0, psRunning, false, true, C::Normal, C::Lime, C::Transparent, C::Black},
      {"slow pedals", 120, 130, 80, 50, 0, psRunning, false, false, C::Normal, C::Transparent, C::Alarm, C::Black},
      {"fast pedals", 120, 130, 80, 66, 0, psRunning, false, false, C::Normal, C::Transparent, C::Alarm, C::Black},
      {"slow pedals in pause", 120, 130, 80, 50, 0, psPause, false, false, C::Normal, C::Transparent, C::Transparent, C::Green},
      {"rest 4:59", 120, 130, 80, 0, 299999, psRest, false, false, C::Normal, C::Transparent, C::Transparent, C::Green},
      {"rest 5:00", 120, 130, 80, 0, 300000, psRest, false, false, C::Normal, C::Transparent, C::Transparent, C::Fuchsia},
      {"rest 7:00", 120, 130, 80, 0, 420000, psRest, false, false, C::Normal, C::Transparent, C::Transparent, C::Red},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLiveStripValues v;
    v.ChSS = c.ChSS;
    v.ChSSMax = 150;
    v.ChSSAlarm = c.ChSSAlarm;
    v.PressureA = c.PressureA;
    v.PressureB = c.PressureB;
    v.Speed = c.Speed;
    v.LostMs = c.LostMs;
    v.State = c.State;
    v.PBNeedEnter = c.NeedPressure;
    const TLiveStripView s = BuildLiveStripView(v, Stress());
    EXPECT_EQ(s.ChSSBack, c.ChSSBack);
    EXPECT_EQ(s.PressureBack, c.PressureBack);
    EXPECT_EQ(s.SpeedBack, c.SpeedBack);
    EXPECT_EQ(s.LostText, c.Lost);
  }
  // A resting ECG: no pressure prompt colour, no speed alarm, STOP from the shown running state.
  TLiveStripValues v;
  v.State = psRunning;
  v.PBNeedEnter = true;
  v.Speed = 10;
  TLiveStripOptions rest = Stress();
  rest.Stress = false;
  const TLiveStripView s = BuildLiveStripView(v, rest);
  EXPECT_EQ(s.PressureBack, TStripColor::Transparent);
  EXPECT_EQ(s.SpeedBack, TStripColor::Transparent);
  EXPECT_TRUE(s.StopEnabled);
  EXPECT_TRUE(s.PrintCaption.empty());
}

TEST(LiveAlarmsTest, PressurePromptOncePerStageAndEveryMinuteOfRest) {
  TBPPrompt p;
  // A 180-s stage refreshed every second: the prompt starts when 45 s remain, once.
  int starts = 0, firstAt = -1;
  for (int s = 0; s < 180; ++s)
    if (p.Update(psRunning, s * 1000, 180000)) {
      ++starts;
      if (firstAt < 0) firstAt = s;
    }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(firstAt, 135);
  EXPECT_TRUE(p.Wanted());
  p.Entered();
  EXPECT_FALSE(p.Wanted());
  EXPECT_FALSE(p.Update(psRunning, 170000, 180000));  // still this stage
  EXPECT_FALSE(p.Update(psRunning, 1000, 180000));    // the next stage's first 3 s re-arm it
  EXPECT_EQ(p.State(), 0);
  EXPECT_TRUE(p.Update(psRunning, 135000, 180000));

  // Rest: 15 s into a minute, until entered; re-armed in the minute's last 3 s.
  TBPPrompt r;
  EXPECT_FALSE(r.Update(psRest, 14000, 60000));
  EXPECT_TRUE(r.Update(psRest, 15000, 60000));
  EXPECT_FALSE(r.Update(psRest, 75000, 60000));  // still wanted, no second signal
  EXPECT_TRUE(r.Wanted());
  r.Entered();
  EXPECT_FALSE(r.Update(psRest, 80000, 60000));
  EXPECT_EQ(r.State(), 2);
  r.Update(psRest, 118000, 60000);
  EXPECT_EQ(r.State(), 0);
  // Before START nothing prompts, whatever the first stage's length.
  TBPPrompt ready;
  EXPECT_FALSE(ready.Update(psReady, 0, 30000));
}

TEST(LiveAlarmsTest, StochasticLoadIsPromptedPerThreeMinutes) {
  TStressProgram program;
  program.Kind = pkStochastic;
  program.Steps = {TStressProgramStep{}, TStressProgramStep{}};
  program.Steps[0].Time = 600;  // 10 min of load
  program.Steps[0].Power = 75;
  program.Steps[1].Power = 150;
  uint32_t now = 0;
  TProgrammObj obj(nullptr, [&] { return now; });
  obj.LoadProgramm(program);
  obj.Start();
  TBPPrompt p;
  int prompts = 0;
  for (; now <= 600000; now += 1000) {
    obj.OnTimer();
    if (obj.State() != psRunning) break;
    const TBPStageTimes t = BPStageTimes(obj);
    if (p.Update(obj.State(), t.ElapsedMs, t.DurationMs)) {
      ++prompts;
      p.Entered();
    }
  }
  EXPECT_EQ(prompts, 4);  // 3 + 3 + 3 + 1 minutes: the last period is one minute long
}

TEST(LiveAlarmsTest, RecoveryAfterThreeSecondsOfAlarmWhileRunningOnce) {
  TAlarmRecovery r;
  EXPECT_FALSE(r.Update(true, true, psRunning, 0));
  EXPECT_FALSE(r.Update(true, true, psRunning, 3000));
  EXPECT_TRUE(r.Update(true, true, psRunning, 3001));
  EXPECT_FALSE(r.Pending());  // said once; another 3 s before it is said again
  EXPECT_FALSE(r.Update(true, true, psRunning, 4000));
  // An interruption for one refresh starts the 3 s again.
  TAlarmRecovery i;
  i.Update(true, true, psRunning, 0);
  i.Update(true, true, psRunning, 2000);
  i.Update(false, true, psRunning, 2500);
  EXPECT_FALSE(i.Update(true, true, psRunning, 3500));
  EXPECT_FALSE(i.Update(true, true, psRunning, 6000));
  EXPECT_TRUE(i.Update(true, true, psRunning, 6600));
  // Paused by the operator, or the setting off: never.
  TAlarmRecovery paused;
  for (int t = 0; t < 10000; t += 1000) EXPECT_FALSE(paused.Update(true, true, psPause, t));
  TAlarmRecovery off;
  for (int t = 0; t < 10000; t += 1000) EXPECT_FALSE(off.Update(true, false, psRunning, t));
}

}  // namespace
}  // namespace kv
