#pragma once
// How a live recording is stored: every piece the live storage hands over (at most 2500 samples)
// becomes an ECG record of the examination with the pressures and the power valid when it was
// saved, placed right after the previous one on the time axis (the first ends at the wall-clock
// time of its save), followed by the examination's whole heart-rate trend so far. Everything goes
// through the background writer (stored at once when none runs).
#include <cstdint>
#include <functional>
#include <mutex>

#include "kv_datetime.h"
#include "kv_types.h"

namespace kv {

class TBaseEcgStorage;
class TEcgSource;
class TProgrammObj;

class TLiveSaver {
 public:
  using TClock = std::function<TDateTime()>;

  explicit TLiveSaver(int32_t examId, TClock now = {});

  // The pressures written into the following records (0: not measured).
  void SetPressure(int32_t systolic, int32_t diastolic);
  int32_t PressureA() const;
  int32_t PressureB() const;
  // The power of a record being saved now (the program's, or 0 for a resting ECG).
  void SetPowerSource(std::function<int32_t()> power) { FPower = std::move(power); }
  // One heart-rate point of the trend (rate, seconds on the trend's axis).
  void AddTrendPoint(int32_t chss, int32_t seconds);
  TChSSPointArrOld Trend() const;

  // The storage's save callback (user-interface thread).
  void OnPiece(const TSmintM& piece);
  static void OnPieceCallback(void* context, const TSmintM& piece);

  TDateTime LastSaveEnd() const { return FLastSaveEnd; }
  // After a gap in the ECG (the device was silent): the next record ends at the wall-clock time of
  // its save again, so the gap shows on the time axis instead of closing up.
  void Restart() { FLastSaveEnd = 0; }
  int64_t SavedSamples() const { return FSavedSamples; }
  int SavedPieces() const { return FSavedPieces; }

  // The power of a piece saved in the program's state: the current stage power while the load
  // runs, 0 before it, in pause and in recovery, and with no program.
  static int32_t PiecePower(TProgrammObj* program);

 private:
  int32_t FExamId;
  TClock FNow;
  std::function<int32_t()> FPower;
  mutable std::mutex FLock;  // pressures and trend: the window sets them, saves read them
  int32_t FPressureA = 0, FPressureB = 0;
  TChSSPointArrOld FTrend;
  TDateTime FLastSaveEnd = 0;
  int64_t FSavedSamples = 0;
  int FSavedPieces = 0;
};

// Ends a live recording without losing any of it: the source stops and lets the device go, the
// storage stops collecting and hands over everything not saved yet (not just one more piece), the
// program makes its last save and releases the ergometer, and only then the writer is asked to
// store what is queued and end. Each step runs even when an earlier one failed; the first failure
// is raised at the end. Any of source and program may be null.
void StopLiveRecording(TEcgSource* source, TBaseEcgStorage& storage, TProgrammObj* program);

}  // namespace kv
