#pragma once
// What the stored-examination viewer shows besides the ECG, worked out from the model so that the
// rules are tested without windows: the window's title, the control strip's values at the current
// position and whether the navigator strip is shown.
#include <string>

#include "uLiveStrip.h"
#include "uPhoto.h"

namespace kv {

class TEntityExam;
class TExamGUIModel;
class TExamModel;

// " " + the patient's name, and " (только чтение)" for a locked examination.
std::string StaticViewerTitle(const TEntityExam& exam);

// The strip at the view's position: the heart rate of the screen's snapshot (when there is one
// and it was calculated); the threshold and, for a stress test, the time from the start of the
// load, the power and the pressures of the record at the position. A resting examination shows the
// time from its start.
TLiveStripValues StaticStripValues(TExamModel& model, const IPhoto& current);

// The navigator is shown when it is switched on and the speed is not 5 mm/s.
bool StaticNavigatorVisible(const TExamGUIModel& gui);

}  // namespace kv
