/*
 * Fills the trends graph's data from a stored examination's model. FillFromExam clears the data
 * and queues the trend, pressures and powers. The Drain inside RefillMarkers then moves all of
 * them into the series. Each refill clears only its own series, queues and drains.
 */
#include "uChSSGraphExam.h"

#include "uExamModel.h"

namespace kv {

void FillFromExam(TChSSGraphData& data, const TExamModel& model) {
  data.Clear();
  data.SetCurrTimeMarkerVisible(false);
  const TEntityExam* exam = model.GetExam();
  const bool stress = exam != nullptr && exam->EType == 1;
  // A SubMaxChSS of zero or less leaves the threshold at the default that Clear restored.
  if (exam != nullptr && exam->SubMaxChSS > 0) data.SetMaxLevel(exam->SubMaxChSS);
  data.Push(model.GetChSSTrend());
  TArterialPressurePointV pressures;
  model.BuildArterialPressureV(pressures);
  data.Push(pressures);
  TPowerPointV powers;
  model.BuildPowerV(powers);
  data.Push(powers);
  RefillMarkers(data, model);
  TChSSGraphSwitches sw = data.Switches();
  sw.PanelShown = stress;
  // Only EType 1 counts as a stress test; with no examination loaded, the graph is set up as a
  // resting one.
  sw.Resting = !stress;
  sw.Recording = false;
  data.ApplySwitches(sw);
  data.Chart().SetTimeAxisVisible(stress);
}

void RefillMarkers(TChSSGraphData& data, const TExamModel& model) {
  data.ClearMarkers();
  const TMarkers& markers = model.GetMarkers();
  for (int i = 0; i < markers.Count(); ++i) data.PushMarker(markers.GetItem(i).BTime - model.GetLoadStartTime());
  data.Drain();
}

void RefillRhythms(TChSSGraphData& data, const TExamModel& model) {
  data.ClearRhythms();
  for (const TRhythmPoint& r : model.GetRhythms()) data.PushRhythm(r.Time);
  data.Drain();
}

}  // namespace kv
