/*
 * Holds the view settings of an examination window. The constructor seeds the shown areas, grids,
 * navigator and rhythms from the global configuration when one exists. Each setter stores only a
 * changed value, writes configuration-backed values to gKVConfig, and then calls Changed so
 * subscribers repaint. Only the real-time flag is guarded by FLock. SetExamType and SetIsNehbMode
 * change state without notifying. The visibility checks test one bit of a lead-group mask chosen
 * by the current view index.
 */
#include "uExamGUIModel.h"

#include <algorithm>

#include "kv_config.h"

namespace kv {

namespace {

// Lead groups of the ECG area (index 0..5) and of the averaged-complex area (index 0..4).
constexpr uint16_t Bits(std::initializer_list<int> leads) {
  uint16_t b = 0;
  // Each lead index sets its own bit: Bits({1, 7, 10}) = 2 + 128 + 1024 = 1154.
  for (int l : leads) b = static_cast<uint16_t>(b | (1u << l));
  return b;
}
// Twelve low bits, one per lead 0..11.
constexpr uint16_t kAll = 0x0FFF;
constexpr uint16_t kEcgGroups[6] = {Bits({0, 1, 2}),  Bits({3, 4, 5}),  Bits({6, 7, 8}),
                                    Bits({9, 10, 11}), Bits({1, 7, 10}), kAll};
constexpr uint16_t kMEcgGroups[5] = {Bits({0, 1, 2}), Bits({0, 1, 2, 3, 4, 5}),
                                     Bits({6, 7, 8, 9, 10, 11}), Bits({1, 7, 10}), kAll};

// Stores value in field and tells the views; false when nothing changed.
template <class T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Configuration values outside a byte are clamped: 300 becomes 255 and -4 becomes 0.
uint8_t ToByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

TExamGUIModel::TExamGUIModel() {
  if (const TKVConfig* c = gKVConfig) {
    FEcgEnabled = c->GetEcgEnabled();
    FMEnabled = c->GetMEnabled();
    FCEnabled = c->GetCEnabled();
    FGrid5mmEnabled = c->GetShow5mmEcgGrid();
    FGrid1mmEnabled = c->GetShow1mmEcgGrid();
    FNavigatorEnabled = c->GetEcgNavigator();
    FRhythmsEnabled = c->GetEcgRhythms();
  }
}

bool TExamGUIModel::GetIsRealTime() const {
  std::lock_guard<std::mutex> g(FLock);
  return FIsRealTime;
}

void TExamGUIModel::SetEcgPosition(int32_t value) {
  // A negative position is stored as 0.
  if (Assign(FEcgPosition, std::max(0, value))) Changed();
}

void TExamGUIModel::SetVisibleEcgLen(int32_t value) {
  // While the live run is on, the visible length stays as it is.
  if (GetIsRealTime()) return;
  if (Assign(FVisibleEcgLen, value)) Changed();
}

void TExamGUIModel::SetEcgAmpl(uint8_t value) {
  if (!Assign(FEcgAmpl, value)) return;
  if (gKVConfig != nullptr) {
    // Type 0 writes the resting keys; any other type writes the stress (B) keys.
    if (FExamType == 0)
      gKVConfig->SetEcgAmpl(value);
    else
      gKVConfig->SetBEcgAmpl(value);
  }
  Changed();
}

void TExamGUIModel::SetEcgSpeed(uint8_t value) {
  if (!Assign(FEcgSpeed, value)) return;
  if (gKVConfig != nullptr) {
    if (FExamType == 0)
      gKVConfig->SetEcgSpeed(value);
    else
      gKVConfig->SetBEcgSpeed(value);
  }
  Changed();
}

void TExamGUIModel::SetEcgViewIdx(int32_t value) {
  // Stepping back from 0 gives -1, which becomes 5; stepping on from 5 gives 6, which becomes 0.
  // Any other out-of-range value is clamped.
  if (value == -1) value = 5;
  if (value == 6) value = 0;
  if (Assign(FEcgViewIdx, std::clamp(value, 0, 5))) Changed();
}

void TExamGUIModel::SetCurrMEcgViewIdx(int32_t value) {
  if (value == -1) value = 4;
  if (value == 5) value = 0;
  if (Assign(FCurrMEcgViewIdx, std::clamp(value, 0, 4))) Changed();
}

void TExamGUIModel::SeturrCmlxChIdx(int32_t value) {
  const int32_t n = FNature.LeadCount;
  // With n leads, -1 wraps to n - 1 and n wraps to 0.
  if (value == -1) value = n - 1;
  if (value == n) value = 0;
  if (Assign(FCurrCmlxChIdx, std::clamp(value, 0, n - 1))) Changed();
}

void TExamGUIModel::SetCEnabled(bool value) {
  if (!Assign(FCEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetCEnabled(value);
  Changed();
}

void TExamGUIModel::SetEcgEnabled(bool value) {
  if (!Assign(FEcgEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetEcgEnabled(value);
  Changed();
}

void TExamGUIModel::SetMEnabled(bool value) {
  if (!Assign(FMEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetMEnabled(value);
  Changed();
}

void TExamGUIModel::SetGrid5mmEnabled(bool value) {
  if (!Assign(FGrid5mmEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetShow5mmEcgGrid(value);
  Changed();
}

void TExamGUIModel::SetGrid1mmEnabled(bool value) {
  if (!Assign(FGrid1mmEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetShow1mmEcgGrid(value);
  Changed();
}

void TExamGUIModel::SetNavigatorEnabled(bool value) {
  if (!Assign(FNavigatorEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetEcgNavigator(value);
  Changed();
}

void TExamGUIModel::SetRhythmsEnabled(bool value) {
  if (!Assign(FRhythmsEnabled, value)) return;
  if (gKVConfig != nullptr) gKVConfig->SetEcgRhythms(value);
  Changed();
}

void TExamGUIModel::SetIsRealTime(bool value) {
  {
    // The lock covers only the flag. Changed runs after it is released, so a subscriber that calls
    // GetIsRealTime does not block on the same non-recursive mutex.
    std::lock_guard<std::mutex> g(FLock);
    if (FIsRealTime == value) return;
    FIsRealTime = value;
  }
  Changed();
}

void TExamGUIModel::SetExamType(uint8_t value) {
  FExamType = value;
  if (value == 0) {
    // Without a configuration the defaults are 10 and 50. The averaged-complex and complex areas
    // are switched off here without writing the configuration.
    FEcgAmpl = ToByte(gKVConfig != nullptr ? gKVConfig->GetEcgAmpl() : 10);
    FEcgSpeed = ToByte(gKVConfig != nullptr ? gKVConfig->GetEcgSpeed() : 50);
    FMEnabled = false;
    FCEnabled = false;
  } else if (value == 1) {
    // Any type other than 0 or 1 leaves amplitude and speed as they were.
    FEcgAmpl = ToByte(gKVConfig != nullptr ? gKVConfig->GetBEcgAmpl() : 10);
    FEcgSpeed = ToByte(gKVConfig != nullptr ? gKVConfig->GetBEcgSpeed() : 50);
  }
}

void TExamGUIModel::SetIsNehbMode(bool on) {
  FNature = on ? TEcgNature::Nehb() : TEcgNature::Twelve();
  // The complex lead starts at 0 in the Nehb scheme and at 10 otherwise.
  FCurrCmlxChIdx = on ? 0 : 10;
}

bool TExamGUIModel::IsEcgLeadVisible(int lead) const {
  if (lead < 0 || lead >= FNature.LeadCount) return false;
  // The Nehb scheme shows leads 0..2 whatever the view index.
  if (GetIsNehbMode()) return lead <= 2;
  // For example, index 4 selects mask 1154, so lead 7 gives (1154 >> 7) & 1 = 1, which means
  // shown.
  return (kEcgGroups[FEcgViewIdx] >> lead) & 1u;
}

bool TExamGUIModel::IsMEcgLeadVisible(int lead) const {
  if (lead < 0 || lead >= FNature.LeadCount) return false;
  if (GetIsNehbMode()) return lead <= 2;
  return (kMEcgGroups[FCurrMEcgViewIdx] >> lead) & 1u;
}

}  // namespace kv
