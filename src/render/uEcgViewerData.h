#pragma once
// The stored image's data in the viewer: the screen's snapshot (15 s from the position, analysed)
// is taken after the screen is drawn, so that a move by a screen draws the ECG at once and the
// complexes, beat marks and heart rate follow. CurrPhoto answers with the snapshot of the current
// position once it was taken; otherwise it asks for it (once per position) and answers none.
#include <functional>

#include "uEcgStaticImage.h"

namespace kv {

class TDeferredSnapshotEcgData : public TExamModelEcgData {
 public:
  // wanted: called (on the calling thread) when a snapshot is asked for and not yet taken; the
  // owner calls TakeSnapshot soon after, e.g. from the event loop.
  TDeferredSnapshotEcgData(TExamModel& model, std::function<void()> wanted);

  IPhoto CurrPhoto() override;
  // Takes the model's snapshot of the current position; true when it is a new one.
  bool TakeSnapshot();
  // The snapshot of the current position, or none (never asks).
  IPhoto Current() const;

 private:
  TExamModel& FExam;
  std::function<void()> FWanted;
  IPhoto FPhoto;
  int32_t FPos = -1;
  bool FAsked = false;
};

}  // namespace kv
