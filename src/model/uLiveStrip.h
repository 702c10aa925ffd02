#pragma once
// What the live window's control strip shows, worked out from its values: the texts, the colours of
// the alarms and of the program's states, and which buttons the operator may press. The widget only
// paints what this gives, so the rules are tested without windows.
#include <cstdint>
#include <string>

#include "uProgrammObj.h"

namespace kv {

// The strip's values; the window sets them about once a second.
struct TLiveStripValues {
  int32_t ChSS = 0;
  int32_t ChSSMax = 200;   // the examination's threshold heart rate
  bool ChSSAlarm = false;  // threshold < heart rate
  int32_t PressureA = 0, PressureB = 0;  // current pressures, mmHg (0: not measured)
  int32_t Power = 0;                     // W reported by the ergometer
  int32_t Speed = 0;                     // rpm
  int32_t TotalMs = 0;                   // program total time
  int32_t LostMs = 0;                    // elapsed in the stage, or in pause / rest
  int32_t StepMs = 0;                    // the stage's duration (60000 in pause / rest)
  TProgramState State = psStopped;
  bool PBNeedEnter = false;  // the operator should measure the pressure now
  bool EcgLost = false;      // no ECG arrives
  bool ChSSMissing = false;  // no heart rate measured since the ECG was lost: "—" instead of a number
  int32_t StartWaitSec = 0;  // seconds of ECG still to record before the reference (0: ready)
};

// What the strip's rules depend on besides its values.
struct TLiveStripOptions {
  bool Stress = true;                 // a stress test (else a resting ECG)
  bool Recording = false;             // between the start of the recording and its stop
  int32_t MaxPressureA = 0, MaxPressureB = 0;  // alarm above these (mmHg)
  int32_t InitialPressureA = 0;       // the examination's pressure before the load (0: none)
  int32_t DownPressure = 0;           // alarm when the systolic falls more than this below it
  bool AlarmSpeed = false;            // watch the pedal speed while the program runs
  bool WorkloadAfterPause = false;    // PAUSE may continue the load from a pause
};

enum class TStripColor : uint8_t { Normal, Transparent, Alarm, Lime, Black, Silver, Grey, Green, Fuchsia, Red };

struct TLiveStripView {
  std::string ChSS, Threshold, Pressure, Power, Speed, Total, Lost, Step, State;
  TStripColor ChSSBack = TStripColor::Normal;
  TStripColor PressureBack = TStripColor::Transparent;
  TStripColor SpeedBack = TStripColor::Transparent;
  TStripColor PowerText = TStripColor::Black;  // power, "Вт" and speed labels
  TStripColor LostText = TStripColor::Black;
  TStripColor TotalText = TStripColor::Black;
  bool LostLarge = false;    // the elapsed time in large type (pause and rest)
  bool StepVisible = true;
  std::string PrintCaption, PrintHint;  // stress test only
  // START: its caption counts down the seconds until it may be pressed (on a second line); the hint
  // says why not yet.
  std::string StartCaption = "СТАРТ", StartHint;
  bool StartEnabled = false, PauseEnabled = false, StopEnabled = false;
  bool MarkerVisible = false;
  bool PressureAlarm = false, SpeedAlarm = false;
};

TLiveStripView BuildLiveStripView(const TLiveStripValues& values, const TLiveStripOptions& options);

// The pedal speed the ergometer wants (rpm, inclusive).
inline constexpr int32_t kSpeedMin = 55, kSpeedMax = 65;
// Rest times from which the elapsed time turns fuchsia, then red.
inline constexpr int32_t kRestWarnMs = 300000, kRestAlarmMs = 420000;

}  // namespace kv
