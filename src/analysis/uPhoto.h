#pragma once
// Snapshots: analysed ECG fragments (typically 15 s of all leads) with their beats, averaged
// complexes, wave recognition and the ST questions of the stress test; and the list of the stage
// snapshots of one examination.
//
// Reference counting: a snapshot is always held through IPhoto, a std::shared_ptr<TPhoto> made by
// TPhoto::Create. The count is atomic, so references may be copied and dropped on any thread; the
// snapshot is freed with its last reference. The background calculation holds a reference of its
// own, so a snapshot outlives its calculation even when every other holder lets it go.
//
// Locking: each snapshot has its own (recursive) lock. Calculate and RecalculateFRD hold it for the
// whole calculation; the initialising operations and the getters that return copies take it.
// GetChSS and GetFrd return the records themselves: a reader on another thread brackets its reads
// with Lock / Unlock (or a TPhotoLock). GetData hands out the sample matrix as an immutable shared
// matrix that stays valid whatever the snapshot does afterwards.
//
// ST values are in tenths of a millivolt (AmplJ, AmplST of the recognition); the alarm limits of
// the configuration are in millivolts.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kv_datetime.h"
#include "kv_event.h"
#include "kv_filteropts.h"
#include "kv_types.h"
#include "uChSSAnalyser.h"
#include "uEcgNature.h"
#include "uRecognTypes.h"

namespace kv {

class TCorrelator;
class TPhoto;
using IPhoto = std::shared_ptr<TPhoto>;
using TSharedSmintM = std::shared_ptr<const TSmintM>;

// ST level of one lead at point I and at point J.
struct TSTProperty {
  float StI = 0;
  float StJ = 0;
};

// Alarm limits of one lead, tenths of a millivolt.
struct TSTAlarmLevels {
  double IUpper = 0;
  double ILower = 0;
  double JUpper = 0;
  double JLower = 0;
};

// Bits of GetAlarmState.
enum : int32_t { kStAlarmJ = 1, kStAlarmI = 2 };

// The ST alarm settings: switches and limits in millivolts.
struct TSTAlarmOpts {
  bool JUpEnable = false;
  bool JDownEnable = false;
  bool IUpEnable = true;
  bool IDownEnable = true;
  double StTop = 0.1;    // J upper limit above the reference
  double StDown = 0.1;   // J lower limit below the reference
  double StShift = 0.1;  // I limits on both sides of the reference
  // The settings of gKVConfig; the defaults above when there is no configuration.
  static TSTAlarmOpts FromConfig();
};

// IsChSSStatisticsFine: operator beats against detected beats.
struct TChSSStatistics {
  bool Fine = true;
  int32_t Extra = 0;   // detected beats with no operator beat within 20 samples
  int32_t Missed = 0;  // operator beats with no detected beat within 20 samples
};

// CalcSTRecognStatistics: the stored recognition against a fresh one.
struct TSTRecognStatistics {
  double IsolineMeanAbsChange = 0;
  double AmplJMeanAbsChange = 0;
  double AmplSTMeanAbsChange = 0;
  double IsolineStableShare = 0;  // share of leads whose isoline moved by at most 2
  double AmplJStableShare = 0;    // share of leads whose AmplJ change rounds to 0.0
  double AmplSTStableShare = 0;   // share of leads whose AmplST change rounds to 0.0
};

class TPhoto : public std::enable_shared_from_this<TPhoto> {
  struct TPrivate {};

 public:
  // A new empty snapshot: filter options from the configuration (defaults without one), Active,
  // EcgPosition -1.
  static IPhoto Create();
  explicit TPhoto(TPrivate);
  TPhoto(const TPhoto&) = delete;
  TPhoto& operator=(const TPhoto&) = delete;

  // ---- Creating and filling ----
  // Clear, then the other's DbId and samples (filtered or raw as they are), calculated
  // synchronously when the other is calculated.
  void Assign(const TPhoto& other);
  void Lock() const { FLock.lock(); }
  void Unlock() const { FLock.unlock(); }
  void InitDbId(int32_t dbId);
  void InitByReadEcg(const TSmintM& data);      // raw samples
  void InitByFilteredEcg(const TSmintM& data);  // samples already filtered
  void InitNature(const TEcgNature& nature);
  void InitPower(int32_t power);
  void InitPressure(int32_t systolic, int32_t diastolic);
  void InitTime(TDateTime time);
  void InitCustomChSSPicks(const TIntV& positions);
  // The beats chosen for averaging (the operator's choice, or one stored with the examination);
  // RecalculateFRD(true) then averages them.
  void InitAveragedPos(const TIntV& positions);
  void InitActive(bool active);
  // Stores a recognition result made elsewhere (loaded with the examination, or edited by the
  // operator) and marks it ready; the calculated state is not changed.
  void InitFrd(const TFRD& frd);
  // The recognition of this snapshot uses correlator (null: none) instead of the program's one
  // (command-line tools with their own pattern file).
  void InitCorrelator(const TCorrelator* correlator);
  // Back to empty (DbId -1, no samples, no results, twelve leads); keeps the load, pressures,
  // time, filter options, operator beats, Active and EcgPosition.
  void Clear();

  // ---- Calculating ----
  // Without an event: calculates on the calling thread (failures propagate). With an event: resets
  // it and calculates on a "Photo calc thread" of lower priority that sets it when done, also
  // after a failure (which is logged). Does nothing when already calculated; the caller then finds
  // IsCalculated true and must not wait for the event.
  void Calculate(const std::shared_ptr<TKvEvent>& event = nullptr);
  // Averaged complexes and recognition again; keep keeps the beats chosen for averaging.
  void RecalculateFRD(bool keep);

  // ---- Operator beats ----
  void CreateCustomChSSPositions();               // operator beats = the detected beats
  void AddCustomChSSPosition(int32_t position);   // toggles an operator beat (20 samples)
  TChSSStatistics IsChSSStatisticsFine() const;
  TSTRecognStatistics CalcSTRecognStatistics();

  // ---- Reading ----
  bool IsFiltered() const;
  bool IsCalculated() const;
  int32_t GetDbId() const;
  TSharedSmintM GetData() const;  // never null; empty matrix when there are no samples
  int32_t GetDataLength() const;  // samples of lead 0
  TSmintM GetMData() const;       // copy of the averaged complexes
  bool IsMDataReady() const;
  bool IsFRDReady() const;
  // The records themselves: take Lock / Unlock around reads while another thread may calculate.
  const TChSSRec& GetChSS() const { return FChSSRec; }
  const TFRD& GetFrd() const { return FFRD; }
  TEcgNature GetNature() const;
  int32_t GetPower() const;
  int32_t GetPressureA() const;
  int32_t GetPressureB() const;
  TDateTime GetSaveTime() const;
  TFilterOpts GetFilterOpts() const;
  TIntV GetCustomChSSArr() const;
  bool GetActive() const;
  int32_t GetEcgPosition() const;
  void SetEcgPosition(int32_t position);
  // Heart rate of the recognition (FRD.ChSS), read under the lock.
  int32_t GetFrdChSS() const;

  // ---- ST and alarms (reference may be null; lead outside the scheme gives zeros) ----
  // ST at I and J of the lead, minus the reference's when a reference is given.
  TSTProperty GetSTProperty(const TPhoto* reference, int lead) const;
  TSTAlarmLevels GetAlarmLevels(const TPhoto* reference, int lead) const;
  TSTAlarmLevels GetAlarmLevels(const TPhoto* reference, int lead, const TSTAlarmOpts& opts) const;
  // kStAlarmJ | kStAlarmI; relative: values relative to the reference, limits around 0;
  // otherwise absolute values, limits around the reference's. Limits are inclusive.
  int32_t GetAlarmState(const TPhoto* reference, int lead, bool relative) const;
  int32_t GetAlarmState(const TPhoto* reference, int lead, bool relative,
                        const TSTAlarmOpts& opts) const;

  // Unlocked parts, for code that already holds the lock (internal use and tests).
  void CalculateLocked();
  void RecalculateFRDLocked(bool keep);
  // Beats every 500 samples from 250 on at rate 60 (filtering switched off); nothing for fewer
  // than 501 samples.
  static void EmulateRhythm(int32_t length, TChSSRec& rec);

 private:
  TSTProperty OwnST(int lead) const;
  int LeadLimit() const;

  mutable std::recursive_mutex FLock;
  int32_t FDbId = -1;
  TSharedSmintM FData;
  TSmintM FMData;
  TChSSRec FChSSRec;
  TFRD FFRD{};
  TEcgNature FNature;
  int32_t FPower = 0;
  int32_t FPressureA = 0;
  int32_t FPressureB = 0;
  TDateTime FSaveTime = 0;
  TFilterOpts FFilterOpts;
  TIntV FCustomChSSPicks;
  bool FFiltered = false;
  bool FMDataReady = false;
  bool FFRDReady = false;
  bool FCalculated = false;
  bool FActive = true;
  int32_t FEcgPosition = -1;
  bool FOwnCorrelator = false;
  const TCorrelator* FCorrelator = nullptr;
};

// RAII bracket of TPhoto::Lock / Unlock.
class TPhotoLock {
 public:
  explicit TPhotoLock(const TPhoto& photo) : FPhoto(photo) { FPhoto.Lock(); }
  ~TPhotoLock() { FPhoto.Unlock(); }
  TPhotoLock(const TPhotoLock&) = delete;
  TPhotoLock& operator=(const TPhotoLock&) = delete;

 private:
  const TPhoto& FPhoto;
};

// The stage snapshots of one examination in time order (0-based). Not locked: main thread only.
// Operations that find a snapshot return null when there is none.
class TPhotoList {
 public:
  void Add(IPhoto photo);
  void Insert(int index, IPhoto photo);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // EAssertionFailed "Индекс находится за пределами диапазона!" for a bad index.
  const IPhoto& Get(int index) const;
  const IPhoto& operator[](int index) const { return Get(index); }
  // EAssertionFailed "Нет данных для анализа!" on an empty list.
  const IPhoto& First() const;
  std::vector<IPhoto>::const_iterator begin() const { return FItems.begin(); }
  std::vector<IPhoto>::const_iterator end() const { return FItems.end(); }

  // Set by the recognition review when the operator changed a snapshot.
  bool GetModified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }

  // The last zero-load snapshot of the leading run of zero-load snapshots.
  IPhoto GetBasePhoto() const;
  // The first snapshot with the highest load.
  IPhoto GetPhotoWithMaxPower() const;
  // The first zero-load snapshot from the highest-load one (inclusive) on.
  IPhoto GetFirstRestPhoto() const;
  // Whole seconds (halves up) as a date-time: index 0 the length of its samples, otherwise the
  // time since the previous snapshot.
  TDateTime GetStepDuration(int index) const;
  // Time since the first snapshot (0 for index 0).
  TDateTime GetStepTimeSinceBeg(int index) const;
  bool IsMaxPower(int index) const;
  int GetActiveCount() const;
  // Some snapshot has FRD.ChSS >= rate (and, when underLoad, a load above 0).
  bool HasBiggerHR(int rate, bool underLoad) const;

 private:
  void CheckIndex(int index, int line) const;
  std::vector<IPhoto> FItems;
  bool FModified = false;
};

// Placeholders for the recognition statistics of the catalog's hidden menu item: they do nothing.
class TRecognitionStatistics {
 public:
  static void GetChSSStatistics() {}
  static void GetSTStatistics() {}
};

}  // namespace kv
