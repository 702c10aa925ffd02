/*
 * Works out what the stored-examination viewer shows besides the trace, as plain functions over
 * the exam model and its GUI model: the window title from the exam's patient name and lock flag,
 * the control strip's values at the current ECG position, and whether the navigator is visible.
 */
#include "uStaticViewer.h"

#include "kv_utils.h"
#include "uExamModel.h"

namespace kv {

std::string StaticViewerTitle(const TEntityExam& exam) {
  std::string title = " " + exam.PacientName;
  if (exam.Locked) title += " (только чтение)";
  return title;
}

TLiveStripValues StaticStripValues(TExamModel& model, const IPhoto& current) {
  TLiveStripValues v;
  const TEntityExam* exam = model.GetExam();
  // With no exam the strip stays default-constructed, threshold included.
  if (exam == nullptr) return v;
  v.ChSSMax = exam->SubMaxChSS;
  v.State = psStopped;
  // An empty model still gets the threshold and the stopped state, but no rate, time or record
  // values.
  if (model.GetIsEmpty()) return v;
  if (current && current->IsCalculated()) {
    // The heart rate is read while TPhotoLock holds the snapshot, and only when it reports itself
    // calculated.
    TPhotoLock lock(*current);
    v.ChSS = current->GetFrd().ChSS;
  }
  v.TotalMs = static_cast<int32_t>(TimeToMSec(model.GetCurrentTimeShift()));
  const int32_t pos = model.GetGUIModel().GetEcgPosition();
  // Record values are filled only when EType is 1 and the GUI position lies inside the data; a
  // position of -1 leaves Power and both pressures at their defaults.
  if (exam->EType == 1 && pos >= 0 && pos < model.GetDataLength()) {
    const TEntityEcgData& rec = model.GetEcgData().GetItem(model.RecordOf(pos));
    v.Power = rec.Power;
    v.PressureA = rec.PressureA;
    v.PressureB = rec.PressureB;
  }
  return v;
}

bool StaticNavigatorVisible(const TExamGUIModel& gui) {
  return gui.GetNavigatorEnabled() && gui.GetEcgSpeed() != 5;
}

}  // namespace kv
