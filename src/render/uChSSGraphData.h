#pragma once
// The data of the trends graph apart from any window: heart rate, blood pressure, power, markers and
// rhythm disturbances against the time since the load began, held as the series of a chart that
// the window, the report picture and the drawing tool paint.
//
// Values may be pushed from any thread: a push only queues a copy under the lock and, when the
// queues were empty, calls the wake-up (outside the lock) so that the owner's thread calls Drain.
// Drain moves the queued values into the series outside the lock; everything else belongs to the
// owner's (user-interface) thread.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "kv_chart.h"
#include "kv_types.h"

namespace kv {

// The display switches of the graph and where it is shown.
struct TChSSGraphSwitches {
  bool HeartRate = true;  // heart rate, threshold and initial level
  bool Pressure = true;
  bool Power = true;
  bool Markers = false;
  bool Rhythms = false;
  bool PanelShown = true;  // the control panel (a stress test)
  bool Recording = false;  // live: no power area
  bool Resting = false;    // a resting examination: markers always shown
};

class TChSSGraphData {
 public:
  enum TSeriesId {
    sPowerArea,
    sHeartRate,
    sThreshold,
    sInitialLevel,
    sCurrent,
    sPressure,
    sPower,
    sMarkers,
    sRhythms,
    sCount
  };
  enum TAxisId { aRate, aPower };
  static constexpr int kDefaultLevel = 60;
  static constexpr int kInitialLevelPoints = 5;
  static constexpr int kValueStep = 50;
  static constexpr int kRateAxisCap = 300;
  static constexpr double kTimeMargin = 10;  // s after the latest time
  static constexpr double kMarkerHeight = 5, kRhythmHeight = 12;

  TChSSGraphData();
  TChSSGraphData(const TChSSGraphData&) = delete;
  TChSSGraphData& operator=(const TChSSGraphData&) = delete;

  // ---- any thread ----
  void Push(TChSSPointOld point);
  void Push(const TArterialPressurePoint& point);  // time: span from the load start
  void Push(const TPowerPoint& point);             // time: span from the load start
  void PushMarker(TDateTime time);                 // span from the load start
  void PushRhythm(TDateTime time);
  // Each array is queued as a whole and drained at once.
  void Push(const TChSSPointArrOld& points);
  void Push(const TArterialPressurePointV& points);
  void Push(const TPowerPointV& points);
  // Called outside the lock by the push that finds the queues empty; the owner posts a Drain to its
  // thread. Set before pushes begin.
  void SetWakeUp(std::function<void()> wakeUp) { FWakeUp = std::move(wakeUp); }

  // ---- owner's thread ----
  // Moves the queued values into the series: heart rate, pressure, power, markers, rhythms. True when
  // anything was drained.
  bool Drain();
  // Empties every series (the queues too); threshold and initial level back to 60, time 0..1 ms.
  void Clear();
  // Empties the markers only (a stored examination's markers are put in again after each change).
  void ClearMarkers();
  // Empties the rhythm disturbances only (a stored examination's list is put in whole).
  void ClearRhythms();
  void SetMaxLevel(int threshold);
  void SetCurrTimeMarkerVisible(bool on);
  void ApplySwitches(const TChSSGraphSwitches& sw);
  const TChSSGraphSwitches& Switches() const { return FSwitches; }
  // Every heart-rate point: value rounded, time in whole seconds.
  void ToArr(TChSSPointArrOld& out) const;

  int InitialLevel() const { return FInitialLevel; }
  bool InitialLevelSet() const { return FInitialLevelSet; }
  int MaxLevel() const { return FMaxLevel; }
  std::optional<double> LoadEnd() const { return FLoadEnd; }
  const TChartSeries& Series(TSeriesId id) const { return FChart.Series(id); }
  TChart& Chart() { return FChart; }
  const TChart& Chart() const { return FChart; }

 private:
  struct TQueues {
    TChSSPointArrOld Rates;
    TArterialPressurePointV Pressures;
    TPowerPointV Powers;
    std::vector<TDateTime> Markers, Rhythms;
    bool Empty() const;
    void Clear();
  };
  template <class F>
  void Queue(F&& append);
  void AddRate(TChSSPointOld point);
  void AddPressure(const TArterialPressurePoint& point);
  void AddPower(const TPowerPoint& point);
  void WidenTime(double t);
  void WidenRate(double v);
  void WidenPower(double v);
  void SetLevel(TSeriesId id, int value);
  void StretchLevels();

  std::mutex FLock;
  TQueues FQueued;    // under FLock
  TQueues FDraining;  // owner's thread: swapped with FQueued, its buffers kept
  std::function<void()> FWakeUp;

  TChart FChart;
  TChSSGraphSwitches FSwitches;
  bool FCurrVisible = true;
  int FMaxLevel = kDefaultLevel;
  int FInitialLevel = kDefaultLevel;
  bool FInitialLevelSet = false;
  std::optional<double> FTimeMin, FTimeMax, FLoadEnd;
  int FPressureCount = 0;
};

}  // namespace kv
