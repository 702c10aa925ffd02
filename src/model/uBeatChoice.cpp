/*
 * Maps between a snapshot's found complexes and the positions chosen for averaging, and writes a
 * new choice back into the snapshot.
 */
#include "uBeatChoice.h"

#include <cstdlib>

#include "kv_log.h"

namespace kv {

namespace {
constexpr int kNear = 20;  // samples
}

std::vector<bool> ChosenBeats(const TChSSRec& rec) {
  std::vector<bool> chosen(rec.ComplexPos.size(), false);
  for (size_t i = 0; i < rec.ComplexPos.size(); ++i)
    for (int a : rec.AveragedPos)
      if (std::abs(a - rec.ComplexPos[i]) <= kNear) {
        chosen[i] = true;
        break;
      }
  return chosen;
}

void ApplyChosenBeats(TPhoto& photo, const std::vector<bool>& chosen) {
  TIntV averaged;
  {
    TPhotoLock lock(photo);
    const TChSSRec& rec = photo.GetChSS();
    // Positions are copied under the snapshot lock. A chosen vector shorter than ComplexPos leaves
    // the remaining complexes unticked.
    for (size_t i = 0; i < rec.ComplexPos.size() && i < chosen.size(); ++i)
      if (chosen[i]) averaged.push_back(rec.ComplexPos[i]);
  }
  photo.InitAveragedPos(averaged);
  photo.RecalculateFRD(true);
  LogIF("Комплексы для усреднения: выбрано %zu", averaged.size());
}

std::string BeatChoiceInfo(const TChSSRec& rec, int seconds) {
  size_t chosen = 0;
  for (bool c : ChosenBeats(rec)) chosen += c ? 1 : 0;
  // When no box is ticked, the count reads as all complexes.
  if (chosen == 0) chosen = rec.ComplexPos.size();
  return "Выбрано " + std::to_string(chosen) + " из " + std::to_string(rec.ComplexPos.size()) +
         " комплексов. Длительность участка ЭКГ " + std::to_string(seconds) + " сек.";
}

}  // namespace kv
