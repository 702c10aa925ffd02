/*
 * Hands out the model's snapshot only while the view model stays at the position it was taken for;
 * a missing one is requested once, through the callback, until TakeSnapshot clears the request.
 */
#include "uEcgViewerData.h"

namespace kv {

TDeferredSnapshotEcgData::TDeferredSnapshotEcgData(TExamModel& model, std::function<void()> wanted)
    : TExamModelEcgData(model), FExam(model), FWanted(std::move(wanted)) {}

IPhoto TDeferredSnapshotEcgData::Current() const {
  return FPhoto && FPos == FExam.GetGUIModel().GetEcgPosition() ? FPhoto : nullptr;
}

IPhoto TDeferredSnapshotEcgData::CurrPhoto() {
  if (IPhoto p = Current()) return p;
  if (!FAsked && !FExam.GetIsEmpty()) {
    FAsked = true;
    if (FWanted) FWanted();
  }
  return nullptr;
}

bool TDeferredSnapshotEcgData::TakeSnapshot() {
  FAsked = false;
  // The flag is cleared even here, so a later miss asks again.
  if (Current() || FExam.GetIsEmpty()) return false;
  FPos = FExam.GetGUIModel().GetEcgPosition();
  FPhoto = FExam.GetCurrPhoto();
  return true;
}

}  // namespace kv
