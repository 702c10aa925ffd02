#pragma once
// The operator's choice of the beats that make a snapshot's averaged complexes: a box per found
// complex (ComplexPos), ticked when a beat chosen for averaging (AveragedPos) lies within 20
// samples of it.
#include <string>
#include <vector>

#include "uPhoto.h"

namespace kv {

// Ticked state of every complex of ComplexPos.
std::vector<bool> ChosenBeats(const TChSSRec& rec);
// AveragedPos becomes the ticked complexes (none ticked: every complex is averaged) and the
// snapshot's averaged complexes and recognition are made again from them.
void ApplyChosenBeats(TPhoto& photo, const std::vector<bool>& chosen);
// "Выбрано %d из %d комплексов. Длительность участка ЭКГ %d сек."
std::string BeatChoiceInfo(const TChSSRec& rec, int seconds);

}  // namespace kv
