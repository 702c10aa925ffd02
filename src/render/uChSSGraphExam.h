#pragma once
// The trends of a stored examination put into the trends graph's data: its heart-rate trend,
// pressures, powers and markers against the time since the load began, its threshold, and the
// switches of a stress test or a resting examination.
#include "uChSSGraphData.h"

namespace kv {

class TExamModel;

// Clears the data and fills it from the model (its examination loaded); the current-time point is
// hidden. The switches keep the user's choices; where the series are shown follows the kind of
// examination. Drains before returning.
void FillFromExam(TChSSGraphData& data, const TExamModel& model);
// Puts the model's markers in again (after a change of the examination's markers); drains.
void RefillMarkers(TChSSGraphData& data, const TExamModel& model);
// Puts the model's rhythm disturbances in, replacing those shown before (each shown once however
// often it is called); drains.
void RefillRhythms(TChSSGraphData& data, const TExamModel& model);

}  // namespace kv
