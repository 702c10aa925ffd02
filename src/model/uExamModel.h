#pragma once
// The model of one examination that the live window and the stored-examination viewer work on:
// the examination and its ECG records, the mapping of continuous sample positions to (record,
// offset), lazy loading and filtering of the samples, the reference, current and stage snapshots,
// the operator's markers, the power and pressure curves, the rhythm disturbances and the view
// settings (TExamGUIModel).
//
// All operations run on the thread that owns the database connection, except the rhythm list's
// SetRhythms, GetRhythms, BuildRhythmsInRange, AddLiveRhythms and SafeGetLastRhythms (any thread,
// guarded by the model's lock) and the GUI model's GetIsRealTime.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dbEntities.h"
#include "kv_filteropts.h"
#include "uAutoConclusion.h"
#include "uChSSAnalyser.h"
#include "uExamGUIModel.h"
#include "uPhoto.h"
#include "uProgress.h"

namespace kv {

class TExamModel {
 public:
  // Rhythm pass: windows of 15 s moved by 12 s.
  static constexpr int32_t kRhythmWindow = 7500;
  static constexpr int32_t kRhythmStep = 6000;

  TExamModel();
  ~TExamModel();
  TExamModel(const TExamModel&) = delete;
  TExamModel& operator=(const TExamModel&) = delete;

  // The stored viewer clears this before Init; the live window keeps it.
  void SetIsLive(bool live) { FIsLive = live; }
  bool GetIsLive() const { return FIsLive; }
  // Long operations report here when set (not owned; null: no progress shown).
  void SetProgress(IProgress* progress) { FProgress = progress; }

  // Loads the examination, its records without samples, its trend and markers, and builds the
  // position index; one transaction (started here when none is active).
  void Init(int32_t examId);
  // Stores the stage snapshots' results and the examination's lock, scheme and conclusion.
  void Save();

  // ---- the examination's values the windows change (after Init) ----
  // The blood pressure the operator entered during a recording: the examination's current
  // pressures, carried by every following ECG piece. The stored examination keeps the pressures of
  // the patient card (Save does not store these).
  void SetCurrentPressure(int32_t systolic, int32_t diastolic);
  // The report wizard's conclusion lines ("name=value") and lock; Save stores them.
  void SetConclusion(std::vector<std::string> lines);
  void SetLocked(bool locked);

  // ---- positions and time ----
  static int32_t TimeToPos(TDateTime span);
  static TDateTime PosToTime(int32_t pos);
  int32_t GetDataLength() const { return static_cast<int32_t>(FRecIndex.size()); }
  bool GetIsEmpty() const { return FEcgData.Count() == 0; }
  int32_t MarkerPos(int index) const;
  TDateTime GetCurrentTimeShift() const;
  void SetCurrentTimeShift(TDateTime span);
  // Absolute time of a position: its record's begin time plus its offset.
  TDateTime PosToAbsTime(int32_t pos) const;
  // Record holding a position (checked) and the first position of a record.
  int32_t RecordOf(int32_t pos) const;
  int32_t RecordStart(int32_t record) const { return FRecStart.at(static_cast<size_t>(record)); }

  // ---- samples (pos below GetDataLength; GetEcg/GetFilteredEcg after SureEcgLoaded) ----
  int16_t GetEcg(int lead, int32_t pos) const;
  int16_t GetFilteredEcg(int lead, int32_t pos) const;
  int16_t GetPreviewEcg(int32_t pos) const;
  int32_t GetPower(int32_t pos) const;
  // Systolic in the low 16 bits, diastolic in the high 16 bits.
  int32_t GetPressure(int32_t pos) const;

  void SureEcgLoaded(int32_t fromPos, int32_t toPos);
  // The stored samples alone of the records holding fromPos..toPos (clamped), unfiltered: what
  // GetEcg and ReadEcg read, for a pass that needs no filtered view.
  void SureRawEcgLoaded(int32_t fromPos, int32_t toPos);
  // Samples fromPos..toPos (checked, inclusive) of a lead as GetEcg gives them, into out.
  void ReadEcg(int lead, int32_t fromPos, int32_t toPos, TSmintV& out) const;
  IPhoto CreatePhoto(int32_t pos, int32_t len);

  // ---- snapshots ----
  IPhoto GetInitPhoto();
  void SetInitPhoto(IPhoto photo);
  IPhoto GetCurrPhoto();
  void SetCurrPhoto(IPhoto photo);
  const TPhotoList& GetReportPhotos() const { return FReportPhotos; }
  TPhotoList& GetReportPhotos() { return FReportPhotos; }
  void SureReportPhotosLoaded();
  std::unique_ptr<TEntityEcgData> CreateEntityFromPhoto(const TPhoto& photo) const;

  // ---- curves ----
  void BuildPowerV(TPowerPointV& out) const;
  void BuildArterialPressureV(TArterialPressurePointV& out) const;
  // First record with a load, or the record count when none.
  int GetFirstWorkloadObjIndex() const;

  // ---- rhythm disturbances ----
  // Asked between the windows of a long pass: true stops it.
  using TCancelCheck = std::function<bool()>;
  // The stored list, or a pass over the whole examination that is then stored.
  void SureRhythmsLoaded();
  // Takes the stored list when there is one; true when the list is held afterwards (also when the
  // pass is off, with the filters, or no examination is loaded), false when only a pass can make it.
  bool LoadStoredRhythms();
  // The examination's list found elsewhere (a pass on another thread): held from now on.
  void SetRhythms(TRhythmPointV rhythms);
  // Live run: disturbances found in the newest ECG, each Time the absolute (wall-clock) time of its
  // start. They are kept apart from the examination's list (whose times count from the load) in
  // time order; a point already held (the same disturbance found again by the next, overlapping
  // analysis: a start within kSameRhythmMSec) is skipped. Returns the number added.
  static constexpr int64_t kSameRhythmMSec = 200;
  int AddLiveRhythms(const TRhythmPointV& points);
  // Turns the times ExtractRhythms writes (the negated span from the start to the fragment's last
  // sample) into absolute times, given the time of the fragment's last sample.
  static void MakeRhythmTimesAbsolute(TRhythmPointV& points, TDateTime fragmentEnd);
  // Live points whose time is later than now minus seconds; false (out emptied) when there are none.
  bool SafeGetLastRhythms(TRhythmPointV& out, int seconds) const;
  bool SafeGetLastRhythms(TRhythmPointV& out, int seconds, TDateTime now) const;
  // Fills the rhythm list by a pass over the whole examination (nothing stored). The check is asked
  // before every window and after its samples are read; when it says stop, the pass ends there,
  // leaves the list as it was and returns false.
  bool AnalyseRhythms(const TCancelCheck& cancelled = {});
  // Appends the points lying within from..to (both inclusive).
  void BuildRhythmsInRange(int32_t from, int32_t to, TRhythmPointV& out) const;
  TRhythmPointV GetRhythms() const;

  // ---- parts ----
  void BuildAccessIndex();
  TExamGUIModel& GetGUIModel() { return *FGUIModel; }
  const TEntityExam* GetExam() const { return FExam.get(); }
  const TEntityEcgDataCollection& GetEcgData() const { return FEcgData; }
  const TChSSPointArrOld& GetChSSTrend() const { return FChSSTrend; }
  const TMarkers& GetMarkers() const { return FUserDefinedMarkers; }
  TAutoConclusionModel& GetAutoConclusion() { return *FAutoConclusion; }
  int32_t GetFirstWorkloadIdx() const { return FFirstWorkloadIdx; }
  int32_t GetFirstWorkloadPos() const { return FFirstWorkloadPos; }
  TDateTime GetExamStartTime() const { return FExamStartTime; }
  TDateTime GetLoadStartTime() const { return FLoadStartTime; }

 private:
  void CheckPos(int32_t pos, int line) const;
  IPhoto LoadGroupPhoto(int32_t lastRecord, int32_t len);
  // Added to a snapshot position to give the position relative to the first sample of the record
  // holding the snapshot's last sample (the record it is stored under); nullopt when the snapshot
  // does not lie in this examination.
  std::optional<int32_t> PhotoToRecordShift(const TPhoto& photo) const;
  TEntityExam& ExamForEdit(int line);
  // After a stage snapshot's record is stored: the records of its stage in memory take its load
  // (the earlier ones stored too when it changed), its own record its pressures.
  void SyncStageRecords(int32_t photoRecordId, const TEntityEcgData& stored);
  void ProgressStart(const std::string& text, double fraction) const;
  void ProgressUpdate(const std::string& text, double fraction) const;
  void ProgressFinish() const;

  std::unique_ptr<TEntityExam> FExam;
  TEntityEcgDataCollection FEcgData;
  TChSSPointArrOld FChSSTrend;
  bool FIsLive = true;
  TIntV FRecIndex, FRecOffset;
  TIntV FRecStart;  // first position of every record
  IPhoto FInitPhoto, FCurrPhoto;
  TPhotoList FReportPhotos;
  // The first record of each report snapshot's stage, by the snapshot's record ID (the record
  // holding its last sample): a stage's load is stored into every record of the stage.
  std::map<int32_t, int> FStageFirstRecord;
  // What Save last stored of each stage snapshot (its results, beats, load and pressures), by its
  // record ID.
  std::map<int32_t, std::string> FStoredStages;
  std::unique_ptr<TAutoConclusionModel> FAutoConclusion;
  std::unique_ptr<TExamGUIModel> FGUIModel;
  int32_t FFirstWorkloadIdx = -1;
  int32_t FFirstWorkloadPos = -1;
  TDateTime FExamStartTime = 0;
  TDateTime FLoadStartTime = 0;
  TMarkers FUserDefinedMarkers;
  TRhythmPointV FRhythms;
  TRhythmPointV FLiveRhythms;  // absolute times, in time order
  mutable std::mutex FLock;
  bool FNoRhythms = false;
  bool FRhythmsHeld = false;  // the list was loaded or analysed (possibly empty)
  TFilterOpts FFilterOpts;
  IProgress* FProgress = nullptr;
};

}  // namespace kv
