#pragma once
// The stress-test indices stated by the conclusion of a bicycle-ergometry report, computed from the
// stage snapshots: work performed, threshold power and tolerance, double product, recovery times of
// heart rate and blood pressure, physical working capacity class and blood-pressure reaction.
//
// The model recalculates everything in one pass when the outermost BeginUpdate / EndUpdate bracket
// closes after a change, then tells its subscribers. Main thread only.
//
// Missing values are zeros in the snapshots: a stage without a heart rate (FRD.ChSS 0) or without a
// pressure (0) never counts as "recovered", and an index that needs a missing value stays 0.
#include <cstdint>

#include "kv_classes.h"
#include "kv_datetime.h"
#include "uPhoto.h"

namespace kv {

class TAutoConclusionModel {
 public:
  // Bits of the change mask.
  static constexpr uint16_t kChangedPhotos = 512;
  static constexpr uint16_t kChangedThresholdHR = 1024;

  // PWCClass values.
  enum : int32_t { pwcNotDetermined = 0, pwcReduced = 1, pwcSatisfactory = 2 };
  // Tolerance values.
  enum : uint8_t { tolLow = 0, tolMedium = 1, tolHigh = 2 };
  // BPReaction values.
  enum : uint8_t {
    bprNotDetermined = 0,
    bprPhysiological = 1,
    bprHypertensive = 2,
    bprDystonic = 3,
    bprAsthenic = 4
  };

  TAutoConclusionModel() = default;
  TAutoConclusionModel(const TAutoConclusionModel&) = delete;
  TAutoConclusionModel& operator=(const TAutoConclusionModel&) = delete;

  // Nestable bracket; closing the outermost one recalculates when something changed. An EndUpdate
  // without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // Each marks the snapshots as changed inside its own bracket. sender: the subscriber that made
  // the change; it is not told about it (null: every subscriber is told).
  void SetPhotoList(const TPhotoList* photos, const void* sender = nullptr);
  void RaiseEvent_PhotosPowerChanged(const void* sender = nullptr);
  void RaiseEvent_PhotosHRChanged(const void* sender = nullptr);
  void RaiseEvent_PhotosBPChanged(const void* sender = nullptr);
  const TPhotoList* GetPhotoList() const { return FPhotos; }

  // A new threshold heart rate changes the results, so it is a change of its own (recalculated
  // at once unless a bracket is open); writing the same value changes nothing.
  void SetThresholdHR(int32_t rate, const void* sender = nullptr);
  int32_t GetThresholdHR() const { return FThresholdHR; }
  void SetNoConclusionText(bool value) { FNoConclusionText = value; }
  bool GetNoConclusionText() const { return FNoConclusionText; }

  // Does nothing when nothing changed; otherwise computes every index, clears the change mask and
  // notifies the subscribers.
  void Recalculate();
  uint16_t GetChangeMask() const { return FChangeMask; }

  // ---- Results ----
  bool GetThresholdReached() const { return FThresholdReached; }
  int32_t GetThreshPower() const { return FThreshPower; }     // W, 0 = not determined
  double GetPerformedWork() const { return FPerformedWork; }  // watt-minutes
  int32_t GetBPRecoveryTime() const { return FBPRecoveryTime; }  // minutes, 0 = not recovered
  int32_t GetHRRecoveryTime() const { return FHRRecoveryTime; }  // minutes, 0 = not recovered
  int32_t GetPWCClass() const { return FPWCClass; }
  int32_t GetDoubleMult() const { return FDoubleMult; }
  uint8_t GetTolerance() const { return FTolerance; }
  uint8_t GetBPReaction() const { return FBPReaction; }

  // ---- Subscribers, told after every calculation ----
  int Subscribe(const void* key, TNotifyEvents::TCallback callback);
  void Unsubscribe(const void* key);
  const TNotifyEvents& GetNotifier() const { return FNotifier; }

 private:
  void MarkChanged(uint16_t bits, const void* sender);

  void RecalculatePWC();
  void RecalculatePerformedWork();
  void RecalculateThereshPower();
  void RecalculateTolerance();
  void RecalculateDblMult();
  void RecalculateHRRecovery();
  void RecalculateBPRecovery();
  void RecalculateBPReaction();

  // Helpers over the snapshots (a list is set and not empty).
  int StageCount() const;
  int32_t StagePower(int index) const;
  int64_t StageSeconds(int index) const;
  int IndexOf(const IPhoto& photo) const;
  // The first snapshot with the highest load, null when no stage has a load.
  IPhoto LoadPeak() const;
  bool SomeStageReached(int32_t rate) const;

  const TPhotoList* FPhotos = nullptr;
  int32_t FThresholdHR = 0;
  int32_t FThreshPower = 0;
  double FPerformedWork = 0;
  int32_t FBPRecoveryTime = 0;
  int32_t FPWCClass = pwcNotDetermined;
  int32_t FDoubleMult = 0;
  int32_t FHRRecoveryTime = 0;
  uint16_t FChangeMask = 0;
  bool FThresholdReached = false;
  int32_t FUpdateCount = 0;
  bool FNoConclusionText = true;
  uint8_t FTolerance = tolLow;
  uint8_t FBPReaction = bprNotDetermined;
  TNotifyEvents FNotifier;
  // The subscriber whose changes are pending; cleared when changes of different senders meet.
  const void* FSender = nullptr;
};

}  // namespace kv
