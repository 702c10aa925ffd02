/*
 * Works out the strip's whole view from one set of values and options, with no state of its own:
 * the same inputs always give the same texts, colours and button states. The texts come first,
 * then the heart-rate and pressure alarms, then the stress-only colours and captions, and last
 * which buttons may be pressed.
 */
#include "uLiveStrip.h"

#include "kv_format.h"
#include "kv_utils.h"

namespace kv {

TLiveStripView BuildLiveStripView(const TLiveStripValues& v, const TLiveStripOptions& o) {
  TLiveStripView view;
  // A number only for a rate measured on ECG that arrives: never the last one of a lost ECG.
  view.ChSS = v.ChSSMissing || v.EcgLost ? std::string("—") : Format("%d", v.ChSS);
  view.Threshold = Format("(%d - порог.)", v.ChSSMax);
  view.Pressure = Format("%d/%d", v.PressureA, v.PressureB);
  while (view.Pressure.size() <= 6) view.Pressure += ' ';
  view.Power = Format("%d", v.Power);
  view.Speed = Format("%d об", v.Speed);
  // Whole seconds only: 65999 ms is shown as 65 s.
  view.Total = BuildTimeString(v.TotalMs / 1000);
  view.Lost = BuildTimeString(v.LostMs / 1000);
  view.Step = BuildTimeString(v.StepMs / 1000);
  view.State = "(" + ProgramStateText(v.State) + ")";

  view.ChSSBack = v.ChSSAlarm || v.EcgLost ? TStripColor::Alarm : TStripColor::Normal;
  // A pressure of 0 is not measured: no alarm for it.
  const bool high = (o.MaxPressureA > 0 && v.PressureA > o.MaxPressureA) || (o.MaxPressureB > 0 && v.PressureB > o.MaxPressureB);
  // With an initial 140 and DownPressure 20 the alarm starts at 119, not at 120; all three values
  // must be above 0.
  const bool fall = v.PressureA > 0 && o.InitialPressureA > 0 && o.DownPressure > 0 &&
                    v.PressureA < o.InitialPressureA - o.DownPressure;
  view.PressureAlarm = high || fall;
  view.PressureBack = view.PressureAlarm ? TStripColor::Alarm : TStripColor::Transparent;
  // Set after the alarm colour, so a pending measurement shows lime even over a pressure alarm.
  if (o.Stress && v.PBNeedEnter) view.PressureBack = TStripColor::Lime;

  if (o.Stress) {
    // Chosen by the power alone: any non-zero power gives the load caption, whatever the state.
    const std::string kind = v.Power != 0 ? "ЭКГ  нагрузки" : "ЭКГ  покоя";
    view.PrintCaption = kind;
    view.PrintHint = "Печать отчета " + kind + " - F4";
    if (v.State == psPause || v.State == psRest) {
      view.PowerText = TStripColor::Silver;
      view.LostLarge = true;
      view.StepVisible = false;
      view.TotalText = TStripColor::Grey;
      // In pause or rest: 4 minutes shows green, 6 minutes fuchsia, and 7 minutes (420000 ms) or
      // more red.
      view.LostText = v.LostMs < kRestWarnMs ? TStripColor::Green
                      : v.LostMs < kRestAlarmMs ? TStripColor::Fuchsia
                                                : TStripColor::Red;
    }
    // The range is inclusive: 55 and 65 rpm pass, 54 or 66 alarm, and only while the program runs.
    view.SpeedAlarm = o.AlarmSpeed && v.State == psRunning && (v.Speed < kSpeedMin || v.Speed > kSpeedMax);
    view.SpeedBack = view.SpeedAlarm ? TStripColor::Alarm : TStripColor::Transparent;
  }

  // START needs the reference ECG before the load: ECG that arrives, and enough of it recorded.
  view.StartEnabled = v.State == psReady && !v.EcgLost && v.StartWaitSec <= 0;
  view.StartHint = "Начать программу нагрузок";
  // A lost ECG takes precedence over the countdown, so its hint is shown even while seconds are
  // still missing.
  if (v.State == psReady && v.EcgLost) {
    view.StartHint = "ЭКГ не поступает: нагрузку начинать нельзя";
  } else if (v.State == psReady && v.StartWaitSec > 0) {
    view.StartCaption = Format("СТАРТ\nчерез %d с", v.StartWaitSec);
    view.StartHint = Format("Старт станет доступен, когда будет записана исходная ЭКГ (еще %d с)", v.StartWaitSec);
  }
  view.PauseEnabled = v.State == psRunning || (v.State == psPause && o.WorkloadAfterPause);
  // Relies on the enum order: every state from psReady to psRest allows STOP.
  view.StopEnabled = v.State >= psReady && v.State <= psRest;
  view.MarkerVisible = o.Recording;
  return view;
}

}  // namespace kv
