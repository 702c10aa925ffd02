// Snapshot: filling, calculation, reading and the ST questions.
#include "uPhoto.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>

#include "kv_config.h"
#include "kv_log.h"
#include "kv_smintmatrix.h"
#include "uBkThread.h"
#include "uCorrelator.h"
#include "uFilters.h"
#include "uRecognition.h"

namespace kv {

namespace {
using TGuard = std::lock_guard<std::recursive_mutex>;
// One shared empty matrix backs every snapshot without samples, so FData and GetData are never
// null. The function-local static is initialised once, even across threads.
const TSharedSmintM& EmptyMatrix() {
  static const TSharedSmintM empty = std::make_shared<const TSmintM>();
  return empty;
}
// Beats that lie within this many samples of each other are the same beat.
constexpr int kBeatTolerance = 20;
// Linear scan with an inclusive tolerance: 1000 and 1020 are the same beat, 1000 and 1021 are not.
bool HasNear(const TIntV& positions, int32_t position) {
  return std::any_of(positions.begin(), positions.end(),
                     [position](int32_t p) { return std::abs(p - position) <= kBeatTolerance; });
}
}  // namespace

// Without a configuration, the struct's defaults are returned unchanged.
TSTAlarmOpts TSTAlarmOpts::FromConfig() {
  TSTAlarmOpts o;
  if (const TKVConfig* c = gKVConfig) {
    o.JUpEnable = c->AlarmStJUpEnable;
    o.JDownEnable = c->AlarmStJDownEnable;
    o.IUpEnable = c->AlarmStIUpEnable;
    o.IDownEnable = c->AlarmStIDownEnable;
    o.StTop = c->AlarmStTop;
    o.StDown = c->AlarmStDown;
    o.StShift = c->AlarmStShift;
  }
  return o;
}

// Only Create can name TPrivate, so every snapshot lives in a shared_ptr, which shared_from_this
// in Calculate requires.
IPhoto TPhoto::Create() { return std::make_shared<TPhoto>(TPrivate{}); }

// Filter options are read from the configuration only here; Clear leaves them as they are.
TPhoto::TPhoto(TPrivate) : FData(EmptyMatrix()) {
  if (const TKVConfig* c = gKVConfig) c->PrepareFilterOpts(FFilterOpts);
  Clear();
}

// ---- Creating and filling ----------------------------------------------------------------------

void TPhoto::Clear() {
  TGuard g(FLock);
  FDbId = -1;
  FData = EmptyMatrix();
  FMData.clear();
  TChSSAnalyser::ClearChSSRec(FChSSRec, false);
  FChSSRec.ComplexPos.clear();
  FChSSRec.AveragedPos.clear();
  FFRD = TFRD{};
  FNature = TEcgNature::Twelve();
  // With all four flags false, the next Calculate runs the full path again.
  FFiltered = FMDataReady = FFRDReady = FCalculated = false;
}

// The other's fields are copied under its lock, which is released before this snapshot's lock is
// taken. No thread ever holds both locks, so two snapshots assigning each other cannot deadlock.
// Self-assignment returns at once, because Clear would wipe the source.
void TPhoto::Assign(const TPhoto& other) {
  if (&other == this) return;
  int32_t dbId;
  TSharedSmintM data;
  bool filtered, calculated;
  {
    TGuard g(other.FLock);
    dbId = other.FDbId;
    data = other.FData;
    filtered = other.FFiltered;
    calculated = other.FCalculated;
  }
  Clear();
  TGuard g(FLock);
  FDbId = dbId;
  FData = data;  // the matrix is immutable, so sharing it is a copy
  FFiltered = filtered;
  // Only DbId, samples and the two flags are taken over. Beats, complexes and recognition are
  // computed again from the shared samples rather than copied.
  if (calculated) CalculateLocked();
}

void TPhoto::InitDbId(int32_t dbId) {
  TGuard g(FLock);
  FDbId = dbId;
}

void TPhoto::InitByReadEcg(const TSmintM& data) {
  // The copy is made before locking, so the lock is not held during it. Readers that already got
  // the old matrix through GetData keep it.
  auto copy = std::make_shared<const TSmintM>(data);
  TGuard g(FLock);
  FData = std::move(copy);
  FFiltered = false;
}

void TPhoto::InitByFilteredEcg(const TSmintM& data) {
  auto copy = std::make_shared<const TSmintM>(data);
  TGuard g(FLock);
  FData = std::move(copy);
  FFiltered = true;
}

void TPhoto::InitNature(const TEcgNature& nature) {
  TGuard g(FLock);
  FNature = nature;
}

void TPhoto::InitPower(int32_t power) {
  TGuard g(FLock);
  FPower = power;
}

void TPhoto::InitPressure(int32_t systolic, int32_t diastolic) {
  TGuard g(FLock);
  FPressureA = systolic;
  FPressureB = diastolic;
}

void TPhoto::InitTime(TDateTime time) {
  TGuard g(FLock);
  FSaveTime = time;
}

void TPhoto::InitCustomChSSPicks(const TIntV& positions) {
  TGuard g(FLock);
  FCustomChSSPicks = positions;
}

void TPhoto::InitAveragedPos(const TIntV& positions) {
  TGuard g(FLock);
  FChSSRec.AveragedPos = positions;
}

void TPhoto::InitActive(bool active) {
  TGuard g(FLock);
  FActive = active;
}

void TPhoto::InitFrd(const TFRD& frd) {
  TGuard g(FLock);
  FFRD = frd;
  FFRDReady = true;
}

// FOwnCorrelator is set even for null. A null correlator therefore means recognition without one,
// not the global correlator.
void TPhoto::InitCorrelator(const TCorrelator* correlator) {
  TGuard g(FLock);
  FOwnCorrelator = true;
  FCorrelator = correlator;
}

void TPhoto::SetEcgPosition(int32_t position) {
  TGuard g(FLock);
  FEcgPosition = position;
}

// ---- Calculating -------------------------------------------------------------------------------

int TPhoto::LeadLimit() const {
  // Bounds every lead index into FFRD.Points and FFRD.Measures by the recognition's lead count.
  return std::clamp(FNature.LeadCount, 0, kRecognLeadCount);
}

// With kStep 500, length 1001 gives one beat at 250 (750 is not below 750). Length 501 gives none,
// and then Valid stays false.
void TPhoto::EmulateRhythm(int32_t length, TChSSRec& rec) {
  if (length < 501) return;
  constexpr int32_t kRate = 60;
  constexpr int32_t kStep = 60 * kSamplesPerSecond / kRate;
  TChSSAnalyser::ClearChSSRec(rec, true);
  rec.ChSS = rec.ChSSMin = rec.ChSSMax = kRate;
  for (int32_t pos = kStep / 2; pos < length - 251; pos += kStep) {
    rec.RPos.push_back(pos);
    rec.RAmpl.push_back(1);
  }
  rec.Count = static_cast<int32_t>(rec.RPos.size());
  rec.Valid = rec.Count > 0;
}

namespace {

// The leads computed from the recorded ones set to zero (a lead of zeros takes no part in the
// beat detection).
void ClearComputedLeads(TSmintM& m) {
  // Every lead whose index is not among the recorded ones for this lead count is zeroed.
  const std::span<const int> recorded = RecordedLeads(static_cast<int>(m.size()));
  for (size_t lead = 0; lead < m.size(); ++lead)
    if (std::find(recorded.begin(), recorded.end(), static_cast<int>(lead)) == recorded.end())
      std::fill(m[lead].begin(), m[lead].end(), int16_t{0});
}

}  // namespace

// The order matters. Beats come first (from raw samples when unfiltered), then filtering, then
// averaging and recognition. A record that is already Valid skips detection entirely.
void TPhoto::CalculateLocked() {
  if (FCalculated) return;
  const int leads = std::min<int>(LeadLimit(), static_cast<int>(FData->size()));
  if (!FChSSRec.Valid) {
    if (!FFilterOpts.UseFilter) {
      EmulateRhythm(FData->empty() ? 0 : static_cast<int32_t>((*FData)[0].size()), FChSSRec);
    } else if (FFiltered) {
      TChSSAnalyser::FindChSSEx(*FData, FChSSRec, leads);
    } else {
      // The beats are looked for in the recorded leads only. The computed ones (II, aVR, aVL, aVF
      // from I and III) add no evidence of their own and would give two leads the votes of six;
      // and a serial electrocardiograph sends them as zeros where a stored examination holds
      // them: the same samples must give the same beats whichever way they came.
      TSmintM recorded = *FData;
      ClearComputedLeads(recorded);
      TChSSAnalyser::FindChSSEx(recorded, FChSSRec, leads);
    }
  }
  if (!FFiltered) {
    // A new matrix replaces FData instead of being changed in place, because FData is immutable
    // and may still be held by GetData callers.
    auto copy = std::make_shared<TSmintM>(*FData);
    // Only the recorded leads are filtered. CalculateExtChannels then derives the other leads from
    // the filtered ones.
    for (const int lead : kRecordedLeads12)
      if (lead < leads) TransrormationOfArr((*copy)[static_cast<size_t>(lead)], FFilterOpts);
    CalculateExtChannels(*copy);
    FData = std::move(copy);
    FFiltered = true;
  }
  RecalculateFRDLocked(false);
}

// Without valid beats or filtered samples it returns before FCalculated is set. CalculateLocked
// therefore runs again on the next Calculate.
void TPhoto::RecalculateFRDLocked(bool keep) {
  FMDataReady = false;
  if (!FChSSRec.Valid || !FFiltered) return;
  TChSSAnalyser::SumAllPick(*FData, FChSSRec, keep, FMData);
  FMDataReady = true;
  FFRD.ChSS = FChSSRec.ChSS;
  FFRD.ChSSMin = FChSSRec.ChSSMin;
  FFRD.ChSSMax = FChSSRec.ChSSMax;
  // Every averaged complex has the same length; lead 0 may lack one when it had no usable beat.
  int length = kAveragedLength;
  // Lead 0's complex length is used when present, otherwise kAveragedLength. The complex's centre
  // is passed as half of it.
  if (!FMData.empty() && !FMData[0].empty()) length = static_cast<int>(FMData[0].size());
  Recognition_MainProc(FMData, length, length / 2, LeadLimit(), FFRD,
                        FOwnCorrelator ? FCorrelator : GetGlobalCorrelator());
  FFRDReady = true;
  FCalculated = true;
}

void TPhoto::RecalculateFRD(bool keep) {
  TGuard g(FLock);
  RecalculateFRDLocked(keep);
}

// The IsCalculated check comes before Reset, so a caller that sees IsCalculated true has no event
// to wait for. Two concurrent calls may both start threads; the FCalculated check in
// CalculateLocked keeps the work from running twice.
void TPhoto::Calculate(const std::shared_ptr<TKvEvent>& event) {
  if (!event) {
    TGuard g(FLock);
    CalculateLocked();
    return;
  }
  if (IsCalculated()) return;
  event->Reset();
  // The thread's own reference keeps the snapshot alive after every other holder has let it go.
  IPhoto self = shared_from_this();
  try {
    // The one-shot calculation thread: it holds its own references, so it needs no owner and
    // ends by itself.
    std::thread([self, event]() mutable {
      SetCurrentThreadName("Photo calc thread");
      SetThreadPriority(CurrentThreadId(), TThreadPriority::Lower);
      try {
        TGuard g(self->FLock);
        self->CalculateLocked();
      } catch (const std::exception& e) {
        LogException("Рассчет участка ЭКГ", e);
      } catch (...) {
        LogE("Рассчет участка ЭКГ: unknown exception");
      }
      self.reset();  // the waiter may then be the last holder
      event->Set();
    }).detach();
  } catch (...) {
    event->Set();
    throw;
  }
}

// ---- Operator beats ----------------------------------------------------------------------------

void TPhoto::CreateCustomChSSPositions() {
  TGuard g(FLock);
  FCustomChSSPicks = FChSSRec.RPos;
}

void TPhoto::AddCustomChSSPosition(int32_t position) {
  TGuard g(FLock);
  // Toggle: the first pick within 20 samples is removed, otherwise the position is added. With
  // picks {1000}, adding 1015 removes 1000, while adding 1030 appends it.
  const auto it = std::find_if(FCustomChSSPicks.begin(), FCustomChSSPicks.end(), [position](int32_t p) {
    return std::abs(p - position) <= kBeatTolerance;
  });
  if (it != FCustomChSSPicks.end())
    FCustomChSSPicks.erase(it);
  else
    FCustomChSSPicks.push_back(position);
}

// Without operator beats, the result is Fine with zero counts: there is nothing to compare.
TChSSStatistics TPhoto::IsChSSStatisticsFine() const {
  TGuard g(FLock);
  TChSSStatistics s;
  if (FCustomChSSPicks.empty()) return s;
  for (const int32_t p : FCustomChSSPicks)
    if (!HasNear(FChSSRec.RPos, p)) ++s.Missed;
  for (const int32_t p : FChSSRec.RPos)
    if (!HasNear(FCustomChSSPicks, p)) ++s.Extra;
  s.Fine = s.Missed == 0 && s.Extra == 0;
  return s;
}

// The first leads points and measures are saved, recognition is redone keeping the averaged beats,
// and each lead is compared. If RecalculateFRDLocked returns early, FFRD is unchanged and every
// change is 0.
TSTRecognStatistics TPhoto::CalcSTRecognStatistics() {
  TGuard g(FLock);
  const int leads = LeadLimit();
  std::vector<TWavePoints> oldPoints(FFRD.Points.begin(), FFRD.Points.begin() + leads);
  std::vector<TWaveMeasures> oldMeasures(FFRD.Measures.begin(), FFRD.Measures.begin() + leads);
  RecalculateFRDLocked(true);
  TSTRecognStatistics s;
  // Returning here avoids dividing by zero leads below.
  if (leads == 0) return s;
  for (int i = 0; i < leads; ++i) {
    const auto k = static_cast<size_t>(i);
    const int dIso = std::abs(FFRD.Points[k].Isoline - oldPoints[k].Isoline);
    const double dJ = std::fabs(static_cast<double>(FFRD.Measures[k].AmplJ) - oldMeasures[k].AmplJ);
    const double dST = std::fabs(static_cast<double>(FFRD.Measures[k].AmplST) - oldMeasures[k].AmplST);
    s.IsolineMeanAbsChange += dIso;
    s.AmplJMeanAbsChange += dJ;
    s.AmplSTMeanAbsChange += dST;
    if (dIso <= 2) s.IsolineStableShare += 1;
    // A change counts as stable when it rounds to 0.0: 0.04 gives round(0.4) == 0, while 0.05
    // gives round(0.5) == 1.
    if (std::round(dJ * 10) == 0) s.AmplJStableShare += 1;
    if (std::round(dST * 10) == 0) s.AmplSTStableShare += 1;
  }
  // Sums become means, and counts become shares of the leads.
  for (double* v : {&s.IsolineMeanAbsChange, &s.AmplJMeanAbsChange, &s.AmplSTMeanAbsChange,
                    &s.IsolineStableShare, &s.AmplJStableShare, &s.AmplSTStableShare})
    *v /= leads;
  return s;
}

// ---- Reading -----------------------------------------------------------------------------------

#define KV_PHOTO_GETTER(type, name, field) \
  type TPhoto::name() const {              \
    TGuard g(FLock);                       \
    return field;                          \
  }
// Each getter returns a copy under the lock. GetData copies only the shared pointer.
KV_PHOTO_GETTER(bool, IsFiltered, FFiltered)
KV_PHOTO_GETTER(bool, IsCalculated, FCalculated)
KV_PHOTO_GETTER(bool, IsMDataReady, FMDataReady)
KV_PHOTO_GETTER(bool, IsFRDReady, FFRDReady)
KV_PHOTO_GETTER(int32_t, GetDbId, FDbId)
KV_PHOTO_GETTER(TSharedSmintM, GetData, FData)
KV_PHOTO_GETTER(TSmintM, GetMData, FMData)
KV_PHOTO_GETTER(TEcgNature, GetNature, FNature)
KV_PHOTO_GETTER(int32_t, GetPower, FPower)
KV_PHOTO_GETTER(int32_t, GetPressureA, FPressureA)
KV_PHOTO_GETTER(int32_t, GetPressureB, FPressureB)
KV_PHOTO_GETTER(TDateTime, GetSaveTime, FSaveTime)
KV_PHOTO_GETTER(TFilterOpts, GetFilterOpts, FFilterOpts)
KV_PHOTO_GETTER(TIntV, GetCustomChSSArr, FCustomChSSPicks)
KV_PHOTO_GETTER(bool, GetActive, FActive)
KV_PHOTO_GETTER(int32_t, GetEcgPosition, FEcgPosition)
KV_PHOTO_GETTER(int32_t, GetFrdChSS, FFRD.ChSS)
#undef KV_PHOTO_GETTER

int32_t TPhoto::GetDataLength() const {
  TGuard g(FLock);
  // The length is lead 0's sample count; an empty matrix gives 0.
  return FData->empty() ? 0 : static_cast<int32_t>((*FData)[0].size());
}

// ---- ST and alarms -----------------------------------------------------------------------------

TSTProperty TPhoto::OwnST(int lead) const {
  TGuard g(FLock);
  if (lead < 0 || lead >= LeadLimit()) return {};
  const TWaveMeasures& m = FFRD.Measures[static_cast<size_t>(lead)];
  // Aggregate order: StI takes AmplST and StJ takes AmplJ.
  return {m.AmplST, m.AmplJ};
}

// The reference is read first and on its own, so two snapshots never hold each other's lock.
TSTProperty TPhoto::GetSTProperty(const TPhoto* reference, int lead) const {
  // A null reference subtracts zeros, so the lead's own levels are returned.
  const TSTProperty ref = reference ? reference->OwnST(lead) : TSTProperty{};
  TSTProperty own = OwnST(lead);
  own.StI -= ref.StI;
  own.StJ -= ref.StJ;
  return own;
}

TSTAlarmLevels TPhoto::GetAlarmLevels(const TPhoto* reference, int lead) const {
  return GetAlarmLevels(reference, lead, TSTAlarmOpts::FromConfig());
}

TSTAlarmLevels TPhoto::GetAlarmLevels(const TPhoto* reference, int lead, const TSTAlarmOpts& opts) const {
  const TSTProperty r = reference ? reference->OwnST(lead) : TSTProperty{};
  // Aggregate order is IUpper, ILower, JUpper, JLower, with millivolts times 10 giving tenths. For
  // example, reference StI 5 and StShift 0.1 give IUpper 6 and ILower 4.
  return {r.StI + opts.StShift * 10, r.StI - opts.StShift * 10, r.StJ + opts.StTop * 10,
          r.StJ - opts.StDown * 10};
}

int32_t TPhoto::GetAlarmState(const TPhoto* reference, int lead, bool relative) const {
  return GetAlarmState(reference, lead, relative, TSTAlarmOpts::FromConfig());
}

int32_t TPhoto::GetAlarmState(const TPhoto* reference, int lead, bool relative,
                              const TSTAlarmOpts& opts) const {
  {
    // The lock guards only the lead check. It is released before GetSTProperty, which locks the
    // reference and this snapshot one after the other.
    TGuard g(FLock);
    if (lead < 0 || lead >= LeadLimit()) return 0;
  }
  // Relative mode compares (own minus reference) with limits around 0; absolute mode compares own
  // values with limits around the reference's. With reference StJ 3, own 5 and StTop 0.1, both
  // give 2 against 1 or 5 against 4.
  const TSTProperty st = GetSTProperty(relative ? reference : nullptr, lead);
  const TSTAlarmLevels lv = GetAlarmLevels(relative ? nullptr : reference, lead, opts);
  int32_t state = 0;
  // The limits are inclusive: a value exactly at a limit raises the alarm when that direction is
  // enabled.
  if ((opts.JDownEnable && st.StJ <= lv.JLower) || (opts.JUpEnable && st.StJ >= lv.JUpper)) state |= kStAlarmJ;
  if ((opts.IDownEnable && st.StI <= lv.ILower) || (opts.IUpEnable && st.StI >= lv.IUpper)) state |= kStAlarmI;
  return state;
}

}  // namespace kv
