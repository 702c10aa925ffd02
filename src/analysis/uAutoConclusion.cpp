// The stress-test indices of the conclusion.
#include "uAutoConclusion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

constexpr int64_t kSecPerMin = 60;
// Load held at least this long counts for the threshold power.
constexpr int64_t kThresholdHoldSec = 60;
// Heart-rate and pressure margins above the base values that count as recovered.
constexpr int32_t kHRRecoveryMargin = 5;
constexpr int32_t kBPRecoveryMargin = 5;
constexpr int32_t kHypertensiveSystolic = 160;
constexpr int32_t kDystonicDiastolic = 50;
constexpr int32_t kThresholdHRMargin = 5;

// Whole minutes of a time difference. Out-of-order times (a negative difference) give 0.
int32_t WholeMinutes(TDateTime difference) {
  const int64_t ms = std::llround(difference * kMSecsPerDay);
  return ms <= 0 ? 0 : static_cast<int32_t>(ms / 60000);
}

bool WithinOneToSeven(int32_t minutes) { return minutes >= 1 && minutes <= 7; }

}  // namespace

// ---- Bracket and changes ----

void TAutoConclusionModel::BeginUpdate() { ++FUpdateCount; }

void TAutoConclusionModel::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Recalculate();
}

void TAutoConclusionModel::MarkChanged(uint16_t bits, const void* sender) {
  BeginUpdate();
  if (FChangeMask == 0)
    FSender = sender;
  else if (FSender != sender)
    FSender = nullptr;  // changes of several subscribers: each must hear of the others'
  FChangeMask = static_cast<uint16_t>(FChangeMask | bits);
  EndUpdate();
}

void TAutoConclusionModel::SetPhotoList(const TPhotoList* photos, const void* sender) {
  FPhotos = photos;
  MarkChanged(kChangedPhotos, sender);
}

void TAutoConclusionModel::RaiseEvent_PhotosPowerChanged(const void* sender) {
  MarkChanged(kChangedPhotos, sender);
}

void TAutoConclusionModel::RaiseEvent_PhotosHRChanged(const void* sender) {
  MarkChanged(kChangedPhotos, sender);
}

void TAutoConclusionModel::RaiseEvent_PhotosBPChanged(const void* sender) {
  MarkChanged(kChangedPhotos, sender);
}

void TAutoConclusionModel::SetThresholdHR(int32_t rate, const void* sender) {
  if (rate == FThresholdHR) return;
  FThresholdHR = rate;
  MarkChanged(kChangedThresholdHR, sender);
}

int TAutoConclusionModel::Subscribe(const void* key, TNotifyEvents::TCallback callback) {
  return FNotifier.Subscribe(key, std::move(callback));
}

void TAutoConclusionModel::Unsubscribe(const void* key) { FNotifier.Unsubscribe(key); }

void TAutoConclusionModel::Recalculate() {
  if (FChangeMask == 0) return;
  FThresholdReached = SomeStageReached(FThresholdHR);
  RecalculatePWC();
  RecalculatePerformedWork();
  RecalculateThereshPower();
  RecalculateTolerance();
  RecalculateDblMult();
  RecalculateHRRecovery();
  RecalculateBPRecovery();
  RecalculateBPReaction();
  FChangeMask = 0;
  const void* sender = FSender;
  FSender = nullptr;
  FNotifier.NotifySubscribers(sender);
}

// ---- Stage helpers ----

int TAutoConclusionModel::StageCount() const { return FPhotos ? FPhotos->Count() : 0; }

int32_t TAutoConclusionModel::StagePower(int index) const { return FPhotos->Get(index)->GetPower(); }

int64_t TAutoConclusionModel::StageSeconds(int index) const {
  // The step durations are whole seconds.
  return std::llround(FPhotos->GetStepDuration(index) * 86400.0);
}

int TAutoConclusionModel::IndexOf(const IPhoto& photo) const {
  for (int i = 0; i < StageCount(); ++i)
    if (FPhotos->Get(i) == photo) return i;
  return -1;
}

IPhoto TAutoConclusionModel::LoadPeak() const {
  if (StageCount() == 0) return nullptr;
  IPhoto peak = FPhotos->GetPhotoWithMaxPower();
  // Without any load there is no load stage to speak of: a rest stage is not a peak.
  return peak && peak->GetPower() > 0 ? peak : nullptr;
}

bool TAutoConclusionModel::SomeStageReached(int32_t rate) const {
  // A threshold of 0 or below was never set; every stage (even one without a rate) would "reach" it.
  return rate > 0 && StageCount() > 0 && FPhotos->HasBiggerHR(rate, false);
}

// ---- Indices ----

void TAutoConclusionModel::RecalculatePerformedWork() {
  FPerformedWork = 0;
  const int n = StageCount();
  if (n == 0) return;
  const int32_t firstPower = StagePower(0);
  for (int i = 0; i < n; ++i) {
    const int32_t power = StagePower(i);
    if (power > firstPower) FPerformedWork += power * (static_cast<double>(StageSeconds(i)) / kSecPerMin);
  }
}

void TAutoConclusionModel::RecalculateThereshPower() {
  FThreshPower = 0;
  const int n = StageCount();
  if (n == 0) return;
  const int32_t firstPower = StagePower(0);
  int32_t previous = firstPower;
  int64_t accumulated = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t power = StagePower(i);
    if (power <= firstPower || power < FThreshPower) continue;
    const int64_t held = StageSeconds(i) + (power == previous ? accumulated : 0);
    previous = power;
    if (held >= kThresholdHoldSec) FThreshPower = power;
    accumulated = held;
  }
}

void TAutoConclusionModel::RecalculateTolerance() {
  if (FThreshPower <= 50)
    FTolerance = tolLow;
  else if (FThreshPower < 125)
    FTolerance = tolMedium;
  else
    FTolerance = tolHigh;
}

void TAutoConclusionModel::RecalculateDblMult() {
  const IPhoto peak = LoadPeak();
  FDoubleMult = peak ? peak->GetFrdChSS() * peak->GetPressureA() / 100 : 0;
}

void TAutoConclusionModel::RecalculateHRRecovery() {
  FHRRecoveryTime = 0;
  if (StageCount() == 0) return;
  const IPhoto base = FPhotos->GetBasePhoto();
  const IPhoto peak = LoadPeak();
  const int from = peak ? IndexOf(FPhotos->GetFirstRestPhoto()) : -1;
  if (!base || from < 0) return;
  const int32_t a = base->GetFrdChSS();
  const int32_t b = peak->GetFrdChSS();
  if (a == 0 || b == 0 || a >= b) return;
  for (int i = from; i < StageCount(); ++i) {
    const IPhoto& stage = FPhotos->Get(i);
    const int32_t rate = stage->GetFrdChSS();
    if (rate != 0 && rate <= a + kHRRecoveryMargin) {  // a stage without a rate proves nothing
      FHRRecoveryTime = WholeMinutes(stage->GetSaveTime() - peak->GetSaveTime());
      return;
    }
  }
}

void TAutoConclusionModel::RecalculateBPRecovery() {
  FBPRecoveryTime = 0;
  if (StageCount() == 0) return;
  const IPhoto base = FPhotos->GetBasePhoto();
  const IPhoto peak = LoadPeak();
  const int from = peak ? IndexOf(FPhotos->GetFirstRestPhoto()) : -1;
  if (!base || from < 0) return;
  const int32_t s0 = base->GetPressureA(), d0 = base->GetPressureB();
  const int32_t s1 = peak->GetPressureA(), d1 = peak->GetPressureB();
  if (s0 == 0 || d0 == 0 || s1 == 0 || d1 == 0 || s1 <= s0 - kBPRecoveryMargin) return;
  for (int i = from; i < StageCount(); ++i) {
    const IPhoto& stage = FPhotos->Get(i);
    const int32_t s = stage->GetPressureA(), d = stage->GetPressureB();
    if (s == 0 || d == 0) continue;  // pressure not measured at this stage
    if (s <= s0 + kBPRecoveryMargin && d <= d0 + kBPRecoveryMargin) {
      FBPRecoveryTime = WholeMinutes(stage->GetSaveTime() - peak->GetSaveTime());
      return;
    }
  }
}

void TAutoConclusionModel::RecalculatePWC() {
  FPWCClass = pwcNotDetermined;
  const int n = StageCount();
  if (n == 0) return;
  const int32_t maxPower = FPhotos->GetPhotoWithMaxPower()->GetPower();

  int i = 0;
  while (i < n && StagePower(i) == 0) ++i;  // initial rest

  // Load phase up to the first peak stage that has two stages after it and a lower load next.
  int64_t loadSec = 0;
  int peakEnd = -1;
  for (; i < n; ++i) {
    const int32_t power = StagePower(i);
    if (power > 0) loadSec += StageSeconds(i);
    if (power == maxPower && i < n - 2 && StagePower(i + 1) < power) {
      peakEnd = i;
      break;
    }
  }
  if (peakEnd < 0) return;

  // Recovery: the heart rate at each completed minute.
  std::vector<int32_t> minuteRates;
  int64_t recoverySec = 0;
  for (int j = peakEnd + 1; j < n; ++j) {
    recoverySec += StageSeconds(j);
    const int32_t rate = FPhotos->Get(j)->GetFrdChSS();
    while (static_cast<int64_t>(minuteRates.size()) < recoverySec / kSecPerMin) minuteRates.push_back(rate);
  }
  if (minuteRates.size() <= 3) return;
  // The second to fourth minutes; one of them without a rate would understate the sum.
  if (minuteRates[1] == 0 || minuteRates[2] == 0 || minuteRates[3] == 0) return;
  const int64_t sum = int64_t{minuteRates[1]} + minuteRates[2] + minuteRates[3];
  // Halves to even.
  const double index = std::nearbyint(static_cast<double>(loadSec) * 50.0 / static_cast<double>(sum));
  FPWCClass = index <= 50 ? pwcReduced : pwcSatisfactory;
}

void TAutoConclusionModel::RecalculateBPReaction() {
  const IPhoto peak = LoadPeak();
  const int32_t s = peak ? peak->GetPressureA() : 0;
  const int32_t d = peak ? peak->GetPressureB() : 0;
  if (s == 0) {
    // No pressure at the peak: nothing to judge the reaction by.
    FBPReaction = bprNotDetermined;
  } else if (s >= kHypertensiveSystolic) {
    if (d < kDystonicDiastolic || !WithinOneToSeven(FBPRecoveryTime))
      FBPReaction = d >= kDystonicDiastolic ? bprHypertensive : bprDystonic;
    else
      FBPReaction = WithinOneToSeven(FHRRecoveryTime) ? bprPhysiological : bprHypertensive;
  } else if (FThresholdHR > 0 && SomeStageReached(std::max(FThresholdHR - kThresholdHRMargin, 1))) {
    // Near the threshold; a stage without a rate (0) never counts, however low the threshold.
    FBPReaction = WithinOneToSeven(FHRRecoveryTime) && WithinOneToSeven(FBPRecoveryTime)
                      ? bprPhysiological
                      : bprAsthenic;
  } else {
    FBPReaction = bprNotDetermined;
  }
}

}  // namespace kv
