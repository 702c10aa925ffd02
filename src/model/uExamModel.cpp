#include "uExamModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "dmEcgData.h"
#include "dmExam.h"
#include "dmMarkers.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_smintmatrix.h"
#include "kv_utils.h"
#include "uFilters.h"
#include "uStreamHelper.h"

namespace kv {

namespace {

constexpr const char* kUnit = "src/model/uExamModel";
constexpr const char* kWrongIndex = "Wrong index queried for Preview ecg";
// Report snapshots: the last 10 s of a stage; a stage shorter than 14 s gets none; recovery is
// cut into pieces of about a minute.
constexpr int32_t kStagePhotoLen = 5000;
constexpr int64_t kMinStageMSec = 14000;
constexpr int64_t kRecoveryPieceMSec = 58000;
// Reference snapshot: the 15 s before the load.
constexpr int32_t kInitPhotoLen = 7500;

// Beat positions moved by shift; with a length, only those landing inside 0..length-1 are kept.
TIntV Shifted(const TIntV& positions, int32_t shift, int32_t length = -1) {
  TIntV out;
  out.reserve(positions.size());
  for (const int32_t p : positions) {
    const int64_t q = static_cast<int64_t>(p) + shift;
    if (length < 0 || (q >= 0 && q < length)) out.push_back(static_cast<int32_t>(q));
  }
  return out;
}

// The leads the electrocardiograph records; the others are computed from them.
std::vector<int> MeasuredLeads(int leadCount) {
  const std::span<const int> recorded = RecordedLeads(leadCount);
  return {recorded.begin(), recorded.end()};
}

}  // namespace

TExamModel::TExamModel()
    : FAutoConclusion(std::make_unique<TAutoConclusionModel>()), FGUIModel(std::make_unique<TExamGUIModel>()) {
  if (gKVConfig != nullptr) gKVConfig->PrepareFilterOpts(FFilterOpts);
  FNoRhythms = !FFilterOpts.UseFilter;
}

TExamModel::~TExamModel() = default;

void TExamModel::Init(int32_t examId) {
  TFbTransaction& tr = TKvDb::GetThreadConn().DM().Transaction;
  const bool ownTransaction = !tr.InTransaction();
  if (ownTransaction) tr.StartTransaction();
  try {
    FExam = TExamDM::Load(examId);
    FStoredStages.clear();
    if (!FExam) throw EKvException("Обследование не найдено (ID " + std::to_string(examId) + ")");
    TEcgDataDM::LoadExamLightEcgs(examId, FEcgData);
    FChSSTrend = TExamDM::ReadChSSTrend(examId);
    FGUIModel->SetExamType(FExam->EType);
    FGUIModel->SetIsNehbMode(FExam->NehbMode);
    TMarkersDM::Load(examId, 1, FUserDefinedMarkers);
    BuildAccessIndex();

    const int count = FEcgData.Count();
    if (FIsLive) {
      FFirstWorkloadIdx = -1;
      FFirstWorkloadPos = -1;
    } else if (count > 1) {
      const TEntityEcgData& first = FEcgData.GetItem(0);
      FExamStartTime = first.EndTime - PosToTime(first.SampleCount);
      int idx = 0;
      if (FExam->EType == 1) {
        idx = GetFirstWorkloadObjIndex();
        if (idx < 0 || idx >= count) idx = 0;
        FFirstWorkloadPos = RecordStart(idx);
      }
      FFirstWorkloadIdx = idx;
      FLoadStartTime = idx == 0 ? FEcgData.GetItem(0).BegTime : FEcgData.GetItem(idx - 1).EndTime;
    } else {
      FFirstWorkloadIdx = -1;
      FFirstWorkloadPos = -1;
      // A single record still has a start: times are measured from its beginning.
      if (count == 1) FExamStartTime = FLoadStartTime = FEcgData.GetItem(0).BegTime;
    }
  } catch (...) {
    if (ownTransaction && tr.InTransaction()) {
      try {
        tr.Commit();
      } catch (...) {
      }
    }
    throw;
  }
  if (ownTransaction && tr.InTransaction()) tr.Commit();
}

void TExamModel::Save() {
  if (!FExam) return;
  for (const IPhoto& photo : FReportPhotos) {
    const int32_t id = photo->GetDbId();
    TFRD frd;
    TChSSRec beats;
    {
      TPhotoLock lock(*photo);
      frd = photo->GetFrd();
      beats = photo->GetChSS();
    }
    // The beats are stored relative to the record they are stored under, and the range they were
    // found in as examination positions.
    if (const std::optional<int32_t> shift = PhotoToRecordShift(*photo)) {
      beats.RPos = Shifted(beats.RPos, *shift);
      beats.ComplexPos = Shifted(beats.ComplexPos, *shift);
      beats.AveragedPos = Shifted(beats.AveragedPos, *shift);
      beats.StartPos = photo->GetEcgPosition();
      beats.EndPos = photo->GetEcgPosition() + photo->GetDataLength() - 1;
    }
    std::unique_ptr<TEntityEcgData> entity = CreateEntityFromPhoto(*photo);
    // A stage stored before and unchanged since is not written again: the wizard stores after
    // every pass, and the lock alone after the report.
    std::ostringstream state(std::ios::binary);
    TStreamHelper::ToStream(frd, state);
    TStreamHelper::ToStream(beats, state);
    state << ' ' << entity->Power << ' ' << entity->PressureA << ' ' << entity->PressureB;
    std::string& stored = FStoredStages[id];
    if (stored == state.view()) continue;
    TEcgDataDM::Update(id, frd);
    TEcgDataDM::Update(id, beats);
    TEcgDataDM::AddOrUpdate(*entity);
    SyncStageRecords(id, *entity);
    stored = std::move(state).str();
  }
  TExamDM::UpdateLight(*FExam);
}

void TExamModel::SyncStageRecords(int32_t photoRecordId, const TEntityEcgData& stored) {
  // The snapshot's own record was just stored; the records in memory follow it, so that the load
  // and pressure trends and a later Save compare with what is stored now.
  // An edited load goes into the stage's earlier records too, so that the stage is found whole
  // (with its snapshot and corrections) when the examination is opened again.
  const auto first = FStageFirstRecord.find(photoRecordId);
  const int from = first != FStageFirstRecord.end() ? first->second : 0;
  for (int r = from; r < FEcgData.Count(); ++r) {
    TEntityEcgData& rec = FEcgData.GetItem(r);
    if (rec.Id == photoRecordId) {
      rec.Power = stored.Power;
      rec.PressureA = stored.PressureA;
      rec.PressureB = stored.PressureB;
      break;
    }
    if (first == FStageFirstRecord.end() || rec.Power == stored.Power) continue;
    rec.Power = stored.Power;
    TEntityEcgData upd;
    upd.Id = rec.Id;
    upd.ExamId = FExam->Id;
    upd.Power = rec.Power;
    upd.PressureA = rec.PressureA;
    upd.PressureB = rec.PressureB;
    TEcgDataDM::AddOrUpdate(upd);
  }
}

TEntityExam& TExamModel::ExamForEdit(int line) {
  if (!FExam) throw EAssertionFailed("The examination is not loaded!", kUnit, line);
  return *FExam;
}

void TExamModel::SetCurrentPressure(int32_t systolic, int32_t diastolic) {
  TEntityExam& exam = ExamForEdit(__LINE__);
  exam.PressureA = systolic;
  exam.PressureB = diastolic;
}

void TExamModel::SetConclusion(std::vector<std::string> lines) { ExamForEdit(__LINE__).Conclusion = std::move(lines); }

void TExamModel::SetLocked(bool locked) { ExamForEdit(__LINE__).Locked = locked; }

void TExamModel::BuildAccessIndex() {
  const int count = FEcgData.Count();
  FRecIndex.clear();
  FRecOffset.clear();
  FRecStart.assign(static_cast<size_t>(count), 0);
  const auto total = static_cast<size_t>(std::max<int64_t>(FEcgData.GetDataLength(), 0));
  FRecIndex.reserve(total);
  FRecOffset.reserve(total);
  for (int r = 0; r < count; ++r) {
    FRecStart[static_cast<size_t>(r)] = static_cast<int32_t>(FRecIndex.size());
    const int32_t n = FEcgData.GetItem(r).SampleCount;
    for (int32_t o = 0; o < n; ++o) {
      FRecIndex.push_back(r);
      FRecOffset.push_back(o);
    }
  }
}

// ---- positions and time ----

int32_t TExamModel::TimeToPos(TDateTime span) { return static_cast<int32_t>(TimeToMSec(span) / kMSecPerSample); }

TDateTime TExamModel::PosToTime(int32_t pos) { return MSecToTime(static_cast<int64_t>(pos) * kMSecPerSample); }

int32_t TExamModel::MarkerPos(int index) const {
  if (index < 0 || index >= FUserDefinedMarkers.Count())
    throw EAssertionFailed("MarkerIndex>=FUserDefinedMarkers.Count!", kUnit, __LINE__);
  const TDateTime t = FUserDefinedMarkers.GetItem(index).BTime;
  const int count = FEcgData.Count();
  if (count == 0) return static_cast<int32_t>(TimeToMSec(t - FExamStartTime) * kSamplesPerSecond / 1000);
  // The records lie end to end in positions but not always in time: after a pause in the recording
  // the next record starts later. A marker lies on the sample recorded at its time, one in a pause
  // on the first sample after it, one outside the recording on its first or last sample.
  const int r = FEcgData.IndexOf(t);
  if (r < 0) return t < FEcgData.GetItem(0).EndTime ? 0 : GetDataLength() - 1;
  const TEntityEcgData& rec = FEcgData.GetItem(r);
  const int64_t back = std::llround((rec.EndTime - t) * kMSecsPerDay) / kMSecPerSample;
  const int64_t offset = std::clamp<int64_t>(rec.SampleCount - back, 0, std::max(rec.SampleCount - 1, 0));
  return RecordStart(r) + static_cast<int32_t>(offset);
}

TDateTime TExamModel::PosToAbsTime(int32_t pos) const {
  const TEntityEcgData& rec = FEcgData.GetItem(RecordOf(pos));
  return rec.BegTime + PositionToTime(FRecOffset[static_cast<size_t>(pos)]);
}

int32_t TExamModel::RecordOf(int32_t pos) const {
  CheckPos(pos, __LINE__);
  return FRecIndex[static_cast<size_t>(pos)];
}

TDateTime TExamModel::GetCurrentTimeShift() const {
  const int32_t pos = FGUIModel->GetEcgPosition();
  if (pos >= GetDataLength()) return 0;
  return PosToAbsTime(pos) - FLoadStartTime;
}

void TExamModel::SetCurrentTimeShift(TDateTime span) {
  const TDateTime t = span + FLoadStartTime;
  const int r = FEcgData.IndexOf(t);
  if (r < 0) return;
  const TEntityEcgData& rec = FEcgData.GetItem(r);
  const int32_t back = std::clamp(TimeToPos(rec.EndTime - t), 0, rec.SampleCount);
  FGUIModel->SetEcgPosition(
      std::min(RecordStart(r) + rec.SampleCount - back, GetDataLength() - FGUIModel->GetVisibleEcgLen()));
}

// ---- samples ----

void TExamModel::CheckPos(int32_t pos, int line) const {
  if (pos < 0 || pos >= GetDataLength()) throw EAssertionFailed(kWrongIndex, kUnit, line);
}

int16_t TExamModel::GetEcg(int lead, int32_t pos) const {
  CheckPos(pos, __LINE__);
  const TSmintM& m = FEcgData.GetItem(FRecIndex[static_cast<size_t>(pos)]).Ecg;
  const auto off = static_cast<size_t>(FRecOffset[static_cast<size_t>(pos)]);
  // Samples not loaded (or a short stored matrix) read as zeros.
  if (lead < 0 || static_cast<size_t>(lead) >= m.size() || off >= m[static_cast<size_t>(lead)].size()) return 0;
  return m[static_cast<size_t>(lead)][off];
}

int16_t TExamModel::GetFilteredEcg(int lead, int32_t pos) const {
  CheckPos(pos, __LINE__);
  const TSmintM& m = FEcgData.GetItem(FRecIndex[static_cast<size_t>(pos)]).FilteredEcg;
  const auto off = static_cast<size_t>(FRecOffset[static_cast<size_t>(pos)]);
  if (lead < 0 || static_cast<size_t>(lead) >= m.size() || off >= m[static_cast<size_t>(lead)].size()) return 0;
  return m[static_cast<size_t>(lead)][off];
}

int16_t TExamModel::GetPreviewEcg(int32_t pos) const {
  if (pos < 0 || pos >= GetDataLength()) {
    char text[128];
    std::snprintf(text, sizeof text, "Wrong index %d queried for Preview ecg that has %d only!", pos,
                  GetDataLength());
    throw EAssertionFailed(text, kUnit, __LINE__);
  }
  const TEntityEcgData& rec = FEcgData.GetItem(FRecIndex[static_cast<size_t>(pos)]);
  const auto off = static_cast<size_t>(FRecOffset[static_cast<size_t>(pos)]);
  if (rec.PreviewChannel < 0 || static_cast<size_t>(rec.PreviewChannel) >= rec.Preview.size()) return 0;
  const TSmintV& lead = rec.Preview[static_cast<size_t>(rec.PreviewChannel)];
  return off < lead.size() ? lead[off] : 0;
}

int32_t TExamModel::GetPower(int32_t pos) const { return FEcgData.GetItem(RecordOf(pos)).Power; }

int32_t TExamModel::GetPressure(int32_t pos) const {
  const TEntityEcgData& rec = FEcgData.GetItem(RecordOf(pos));
  return static_cast<int32_t>((static_cast<uint32_t>(rec.PressureA) & 0xFFFFu) |
                              (static_cast<uint32_t>(rec.PressureB) << 16));
}

void TExamModel::SureEcgLoaded(int32_t fromPos, int32_t toPos) {
  const int32_t n = GetDataLength();
  if (n == 0) return;
  int c = FRecIndex[static_cast<size_t>(std::clamp(fromPos, 0, n - 1))];
  int d = FRecIndex[static_cast<size_t>(std::clamp(toPos, 0, n - 1))];
  while (c <= d && !FEcgData.GetItem(c).FilteredEcg.empty()) ++c;
  while (d >= c && !FEcgData.GetItem(d).FilteredEcg.empty()) --d;
  if (d < c) return;
  const std::shared_ptr<void> waitCursor = TWaitCursorHook::Show();

  // The neighbours give the filters context across the record boundaries.
  const int e = std::max(c - 1, 0);
  const int f = std::min(d + 1, FEcgData.Count() - 1);
  SureRawEcgLoaded(RecordStart(e), RecordStart(f));
  int64_t total = 0;
  for (int r = e; r <= f; ++r) total += FEcgData.GetItem(r).SampleCount;

  const int leadCount = FGUIModel->GetNature().LeadCount;
  const std::vector<int> measured = MeasuredLeads(leadCount);
  TSmintM joined(static_cast<size_t>(leadCount));
  for (int lead : measured) joined[static_cast<size_t>(lead)].assign(static_cast<size_t>(total), 0);
  size_t at = 0;
  for (int r = e; r <= f; ++r) {
    const TEntityEcgData& rec = FEcgData.GetItem(r);
    const auto cnt = static_cast<size_t>(rec.SampleCount);
    for (int lead : measured) {
      if (static_cast<size_t>(lead) >= rec.Ecg.size()) continue;
      const TSmintV& src = rec.Ecg[static_cast<size_t>(lead)];
      std::copy_n(src.begin(), std::min(cnt, src.size()), joined[static_cast<size_t>(lead)].begin() + static_cast<ptrdiff_t>(at));
    }
    at += cnt;
  }
  for (int lead : measured) TransrormationOfArr(joined[static_cast<size_t>(lead)], FFilterOpts);

  at = 0;
  for (int r = e; r <= f; ++r) {
    TEntityEcgData& rec = FEcgData.GetItem(r);
    const auto cnt = static_cast<size_t>(rec.SampleCount);
    if (r >= c && r <= d) {
      TSmintM part(static_cast<size_t>(leadCount), TSmintV(cnt, 0));
      for (int lead : measured) {
        const auto from = joined[static_cast<size_t>(lead)].begin() + static_cast<ptrdiff_t>(at);
        std::copy(from, from + static_cast<ptrdiff_t>(cnt), part[static_cast<size_t>(lead)].begin());
      }
      CalculateExtChannels(part);
      rec.FilteredEcg = std::move(part);
      if (rec.Ecg.empty()) rec.Ecg = rec.FilteredEcg;
    }
    at += cnt;
  }
}

void TExamModel::SureRawEcgLoaded(int32_t fromPos, int32_t toPos) {
  const int32_t n = GetDataLength();
  if (n == 0) return;
  const int c = FRecIndex[static_cast<size_t>(std::clamp(fromPos, 0, n - 1))];
  const int d = FRecIndex[static_cast<size_t>(std::clamp(toPos, 0, n - 1))];
  for (int r = c; r <= d; ++r) {
    TEntityEcgData& rec = FEcgData.GetItem(r);
    if (!rec.Ecg.empty()) continue;
    TSmintM ecg;
    if (TEcgDataDM::Load(rec.Id, ecg)) rec.Ecg = std::move(ecg);
  }
}

void TExamModel::ReadEcg(int lead, int32_t fromPos, int32_t toPos, TSmintV& out) const {
  CheckPos(fromPos, __LINE__);
  CheckPos(toPos, __LINE__);
  out.assign(static_cast<size_t>(std::max(toPos - fromPos + 1, 0)), 0);
  for (int32_t pos = fromPos; pos <= toPos;) {
    const int r = FRecIndex[static_cast<size_t>(pos)];
    const int32_t off = FRecOffset[static_cast<size_t>(pos)];
    const TEntityEcgData& rec = FEcgData.GetItem(r);
    const int32_t run = std::min(toPos - pos + 1, rec.SampleCount - off);
    // Samples not loaded (or a short stored matrix) read as zeros, as GetEcg reads them.
    if (lead >= 0 && static_cast<size_t>(lead) < rec.Ecg.size()) {
      const TSmintV& src = rec.Ecg[static_cast<size_t>(lead)];
      const auto have = std::clamp<int64_t>(static_cast<int64_t>(src.size()) - off, 0, run);
      std::copy_n(src.begin() + off, have, out.begin() + (pos - fromPos));
    }
    pos += run;
  }
}

IPhoto TExamModel::CreatePhoto(int32_t pos, int32_t len) {
  const int32_t n = GetDataLength();
  IPhoto photo = TPhoto::Create();
  if (n == 0) return photo;
  const auto c = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, n - 1));
  const auto d = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(pos) + len - 1, c, n - 1));
  SureEcgLoaded(c, d);
  const int leadCount = FGUIModel->GetNature().LeadCount;
  const auto len2 = static_cast<size_t>(d - c + 1);
  // The snapshot filters its own raw samples, as a snapshot of the live run and the command-line
  // measurement do: the same samples then give the same beats and measures in every path. (The
  // samples filtered for display here had their neighbours as context, so they differ near the
  // fragment's ends from those of a fragment filtered alone.)
  TSmintM raw(static_cast<size_t>(leadCount), TSmintV(len2));
  for (int lead = 0; lead < leadCount; ++lead)
    for (int32_t p = c; p <= d; ++p) raw[static_cast<size_t>(lead)][static_cast<size_t>(p - c)] = GetEcg(lead, p);
  const TEntityEcgData& last = FEcgData.GetItem(RecordOf(d));
  photo->InitByReadEcg(raw);
  photo->SetEcgPosition(c);
  photo->InitDbId(last.Id);
  photo->InitPower(GetPower(c));
  photo->InitPressure(last.PressureA, last.PressureB);
  photo->InitTime(PosToAbsTime(d) - FLoadStartTime);
  photo->InitNature(FGUIModel->GetNature());
  photo->Calculate();
  return photo;
}

// ---- snapshots ----

IPhoto TExamModel::GetInitPhoto() {
  if (!FGUIModel->GetIsRealTime() && !FInitPhoto && !GetIsEmpty())
    FInitPhoto = CreatePhoto(FFirstWorkloadPos - kInitPhotoLen, kInitPhotoLen);
  return FInitPhoto;
}

void TExamModel::SetInitPhoto(IPhoto photo) {
  if (!FGUIModel->GetIsRealTime()) throw EAssertionFailed("Init photo can't be assigned in Static mode!", kUnit, __LINE__);
  FInitPhoto = std::move(photo);
}

IPhoto TExamModel::GetCurrPhoto() {
  if (FGUIModel->GetIsRealTime() || GetIsEmpty()) return FCurrPhoto;
  const int32_t pos = FGUIModel->GetEcgPosition();
  if (!FCurrPhoto || FCurrPhoto->GetEcgPosition() != pos) FCurrPhoto = CreatePhoto(pos, kInitPhotoLen);
  return FCurrPhoto;
}

void TExamModel::SetCurrPhoto(IPhoto photo) {
  if (!FGUIModel->GetIsRealTime())
    throw EAssertionFailed("Current photo can't be assigned in Static mode!", kUnit, __LINE__);
  FCurrPhoto = std::move(photo);
}

void TExamModel::SureReportPhotosLoaded() {
  if (!FReportPhotos.IsEmpty() || !FExam) return;
  const int count = FEcgData.Count();
  static const std::string kText = "Выполняется загрузка и рассчет данных..";
  ProgressStart(kText, 0);
  struct TFinish {
    const TExamModel* M;
    ~TFinish() { M->ProgressFinish(); }
  } finish{this};

  // Built aside and taken over whole: a failure part of the way leaves no half list behind that a
  // later call would take for complete.
  TPhotoList photos;
  std::map<int32_t, int> firstRecords;
  // A stage whose results were stored ends at its stored record even when the next stage has the
  // same load (the operator may have set one stage's load to its neighbour's): it stays a stage.
  const std::set<int32_t> storedStageEnds = TEcgDataDM::LoadIdsWithRecognition(FExam->Id);
  bool initialRest = true;
  int a = 0;
  while (a < count) {
    const int32_t power = FEcgData.GetItem(a).Power;
    if (power != 0) initialRest = false;
    const bool recovery = power == 0 && !initialRest;
    const TDateTime before = a > 0 ? FEcgData.GetItem(a - 1).EndTime : 0;
    int e = a;
    for (;;) {
      if (recovery && TimeToMSec(FEcgData.GetItem(e).EndTime - before) > kRecoveryPieceMSec) break;
      if (e + 1 < count && FEcgData.GetItem(e + 1).Power == power && !storedStageEnds.contains(FEcgData.GetItem(e).Id))
        ++e;
      else
        break;
    }
    const bool tooShort = a > 0 && TimeToMSec(FEcgData.GetItem(e).EndTime - before) < kMinStageMSec;
    if (!tooShort) {
      // The rest before the load is measured on the 15 s before it, as the reference of the live
      // run and the viewer's initial snapshot are; the stages on their last 10 s.
      IPhoto photo = LoadGroupPhoto(e, power == 0 && initialRest ? kInitPhotoLen : kStagePhotoLen);
      firstRecords[photo->GetDbId()] = a;
      photos.Add(std::move(photo));
    }
    a = e + 1;
    ProgressUpdate(kText, static_cast<double>(a) / count);
  }

  FReportPhotos = std::move(photos);
  FStoredStages.clear();
  FStageFirstRecord = std::move(firstRecords);

  FAutoConclusion->BeginUpdate();
  FAutoConclusion->SetPhotoList(&FReportPhotos);
  FAutoConclusion->SetThresholdHR(FExam->SubMaxChSS);
  FAutoConclusion->SetNoConclusionText(FExam->GetHumanLikeConclusion().empty());
  FAutoConclusion->EndUpdate();
}

IPhoto TExamModel::LoadGroupPhoto(int32_t lastRecord, int32_t len) {
  const int32_t end = RecordStart(lastRecord) + FEcgData.GetItem(lastRecord).SampleCount;
  IPhoto photo = CreatePhoto(end - len, len);
  const int32_t id = photo->GetDbId();
  // Stored beats count from the record's first sample; the snapshot counts from its own start.
  TChSSRec stored;
  const std::optional<int32_t> shift = PhotoToRecordShift(*photo);
  if (shift && TEcgDataDM::Load(id, stored) && stored.Count > 0) {
    const int32_t held = photo->GetDataLength();
    photo->InitCustomChSSPicks(Shifted(stored.RPos, -*shift, held));
    // The beats chosen for averaging give the averaged complexes the stored measurements were
    // made on.
    const TIntV averaged = Shifted(stored.AveragedPos, -*shift, held);
    if (!averaged.empty()) {
      photo->InitAveragedPos(averaged);
      photo->RecalculateFRD(true);
    }
  }
  TFRD frd{};
  if (TEcgDataDM::Load(id, frd)) photo->InitFrd(frd);
  return photo;
}

std::optional<int32_t> TExamModel::PhotoToRecordShift(const TPhoto& photo) const {
  const int32_t first = photo.GetEcgPosition();
  const int32_t last = first + photo.GetDataLength() - 1;
  if (first < 0 || last < first || last >= GetDataLength()) return std::nullopt;
  const int record = FRecIndex[static_cast<size_t>(last)];
  if (FEcgData.GetItem(record).Id != photo.GetDbId()) return std::nullopt;
  return first - RecordStart(record);
}

std::unique_ptr<TEntityEcgData> TExamModel::CreateEntityFromPhoto(const TPhoto& photo) const {
  auto e = std::make_unique<TEntityEcgData>();
  e->Id = photo.GetDbId();
  e->ExamId = FExam ? FExam->Id : -1;
  e->Power = photo.GetPower();
  e->PressureA = photo.GetPressureA();
  e->PressureB = photo.GetPressureB();
  e->BegTime = e->EndTime = photo.GetSaveTime();
  return e;
}

// ---- curves ----

int TExamModel::GetFirstWorkloadObjIndex() const {
  for (int i = 0; i < FEcgData.Count(); ++i)
    if (FEcgData.GetItem(i).Power != 0) return i;
  return FEcgData.Count();
}

void TExamModel::BuildPowerV(TPowerPointV& out) const {
  out.clear();
  const int count = FEcgData.Count();
  if (count < 2) return;
  for (int i = 0; i < count; ++i) {
    const TEntityEcgData& rec = FEcgData.GetItem(i);
    const TDateTime start = i == 0 ? rec.BegTime : FEcgData.GetItem(i - 1).EndTime;
    out.push_back(CreatePowerPoint(rec.Power, start - FLoadStartTime));
    out.push_back(CreatePowerPoint(rec.Power, rec.EndTime - FLoadStartTime));
  }
}

void TExamModel::BuildArterialPressureV(TArterialPressurePointV& out) const {
  out.clear();
  if (FFirstWorkloadIdx <= 0) return;
  for (int i = 0; i < FEcgData.Count(); ++i) {
    const TEntityEcgData& rec = FEcgData.GetItem(i);
    if (i > 0) {
      const TEntityEcgData& prev = FEcgData.GetItem(i - 1);
      if (prev.PressureA == rec.PressureA && prev.PressureB == rec.PressureB) continue;
    }
    out.push_back(CreateArterialPressurePoint(rec.PressureA, rec.PressureB, rec.EndTime - FLoadStartTime));
  }
}

// ---- progress ----

void TExamModel::ProgressStart(const std::string& text, double fraction) const {
  if (FProgress != nullptr) FProgress->Start(text, fraction);
}
void TExamModel::ProgressUpdate(const std::string& text, double fraction) const {
  if (FProgress != nullptr) FProgress->Update(text, fraction);
}
void TExamModel::ProgressFinish() const {
  if (FProgress != nullptr) FProgress->Finish();
}

}  // namespace kv
