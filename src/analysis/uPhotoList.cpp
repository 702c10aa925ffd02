// The stage snapshots of one examination.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kv_exceptions.h"
#include "uPhoto.h"

namespace kv {

namespace {
constexpr const char* kUnit = "src/analysis/uPhoto";
constexpr double kMSecPerDay = 86400000.0;
// Whole seconds, halves up, of a number of milliseconds, as a date-time.
TDateTime WholeSeconds(int64_t ms) { return static_cast<double>((ms + 500) / 1000) / 86400.0; }
}  // namespace

void TPhotoList::Add(IPhoto photo) { FItems.push_back(std::move(photo)); }

void TPhotoList::Insert(int index, IPhoto photo) {
  // An index equal to Count() appends at the end. Any other index must name an existing item, so
  // Count() + 1 or a negative index throws.
  if (index != Count()) CheckIndex(index, __LINE__);
  FItems.insert(FItems.begin() + index, std::move(photo));
}

void TPhotoList::Delete(int index) {
  CheckIndex(index, __LINE__);
  FItems.erase(FItems.begin() + index);
}

void TPhotoList::Clear() { FItems.clear(); }

void TPhotoList::CheckIndex(int index, int line) const {
  if (index < 0 || index >= Count())
    throw EAssertionFailed("Индекс находится за пределами диапазона!", kUnit, line);
}

const IPhoto& TPhotoList::Get(int index) const {
  CheckIndex(index, __LINE__);
  return FItems[static_cast<size_t>(index)];
}

const IPhoto& TPhotoList::First() const {
  if (FItems.empty()) throw EAssertionFailed("Нет данных для анализа!", kUnit, __LINE__);
  return FItems.front();
}

// Returns the last of the leading zero-power snapshots: for powers 0, 0, 50, 0 it is the second
// item. An empty list, or one whose first snapshot has power, gives an empty handle.
IPhoto TPhotoList::GetBasePhoto() const {
  IPhoto base;
  for (const IPhoto& p : FItems) {
    if (p->GetPower() != 0) break;
    base = p;
  }
  return base;
}

IPhoto TPhotoList::GetPhotoWithMaxPower() const {
  IPhoto best;
  int32_t bestPower = 0;
  for (const IPhoto& p : FItems) {
    const int32_t power = p->GetPower();
    // The empty check takes the first snapshot whatever its power. The strict comparison keeps the
    // earliest of equal maxima.
    if (!best || power > bestPower) {
      best = p;
      bestPower = power;
    }
  }
  return best;
}

IPhoto TPhotoList::GetFirstRestPhoto() const {
  const IPhoto max = GetPhotoWithMaxPower();
  // The search for a zero-power snapshot starts at the maximum itself, so a maximum of power 0 is
  // its own answer. An empty list finds nothing and gives an empty handle.
  const auto from = std::find(FItems.begin(), FItems.end(), max);
  const auto it = std::find_if(from, FItems.end(), [](const IPhoto& p) { return p->GetPower() == 0; });
  return it == FItems.end() ? IPhoto{} : *it;
}

TDateTime TPhotoList::GetStepDuration(int index) const {
  CheckIndex(index, __LINE__);
  // The first step has no earlier save time, so its length comes from its sample count.
  if (index == 0)
    return WholeSeconds(static_cast<int64_t>(FItems[0]->GetDataLength()) * kMSecPerSample);
  const double days = FItems[static_cast<size_t>(index)]->GetSaveTime() -
                      FItems[static_cast<size_t>(index) - 1]->GetSaveTime();
  // The day difference is rounded to whole milliseconds, then WholeSeconds rounds halves up: 10499
  // ms gives 10 s, 10500 ms gives 11 s.
  return WholeSeconds(std::llround(days * kMSecPerDay));
}

TDateTime TPhotoList::GetStepTimeSinceBeg(int index) const {
  CheckIndex(index, __LINE__);
  if (index == 0) return 0;
  return FItems[static_cast<size_t>(index)]->GetSaveTime() - FItems[0]->GetSaveTime();
}

bool TPhotoList::IsMaxPower(int index) const {
  CheckIndex(index, __LINE__);
  // Compares power values, so every snapshot tied with the maximum counts. The index check
  // guarantees a non-empty list before the maximum is looked up.
  return FItems[static_cast<size_t>(index)]->GetPower() == GetPhotoWithMaxPower()->GetPower();
}

int TPhotoList::GetActiveCount() const {
  return static_cast<int>(
      std::count_if(FItems.begin(), FItems.end(), [](const IPhoto& p) { return p->GetActive(); }));
}

bool TPhotoList::HasBiggerHR(int rate, bool underLoad) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const IPhoto& p) {
    // A rate at or above the threshold matches. With underLoad, only snapshots with positive power
    // count.
    return p->GetFrdChSS() >= rate && (!underLoad || p->GetPower() > 0);
  });
}

}  // namespace kv
