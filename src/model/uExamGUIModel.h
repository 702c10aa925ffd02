#pragma once
// The view settings of an examination window: which areas are shown, speed, amplitude, visible
// leads, grids and the lead scheme. Views subscribe to Notifier and are told of every change.
// Settings with a configuration key are written there when they change (nothing without a
// configuration).
#include <cstdint>
#include <mutex>

#include "kv_classes.h"
#include "uEcgNature.h"

namespace kv {

class TExamGUIModel {
 public:
  TExamGUIModel();
  TExamGUIModel(const TExamGUIModel&) = delete;
  TExamGUIModel& operator=(const TExamGUIModel&) = delete;

  // Views register here and unsubscribe when they go.
  TNotifyEvents Notifier;

  int32_t GetEcgPosition() const { return FEcgPosition; }
  int32_t GetVisibleEcgLen() const { return FVisibleEcgLen; }
  const TEcgNature& GetNature() const { return FNature; }
  uint8_t GetEcgAmpl() const { return FEcgAmpl; }
  uint8_t GetEcgSpeed() const { return FEcgSpeed; }
  int32_t GetCurrCmlxChIdx() const { return FCurrCmlxChIdx; }
  int32_t GetEcgViewIdx() const { return FEcgViewIdx; }
  int32_t GetCurrMEcgViewIdx() const { return FCurrMEcgViewIdx; }
  bool GetEcgEnabled() const { return FEcgEnabled; }
  bool GetMEnabled() const { return FMEnabled; }
  bool GetCEnabled() const { return FCEnabled; }
  bool GetGrid5mmEnabled() const { return FGrid5mmEnabled; }
  bool GetGrid1mmEnabled() const { return FGrid1mmEnabled; }
  bool GetNavigatorEnabled() const { return FNavigatorEnabled; }
  bool GetRhythmsEnabled() const { return FRhythmsEnabled; }
  uint8_t GetExamType() const { return FExamType; }
  // Read by the painting and storage threads.
  bool GetIsRealTime() const;
  bool GetIsNehbMode() const { return FNature.LeadCount == kLeadCountNehb; }

  // Each setter does nothing for an unchanged value; otherwise stores it and notifies.
  void SetEcgPosition(int32_t value);   // never below 0
  void SetVisibleEcgLen(int32_t value); // ignored during the live run
  void SetEcgAmpl(uint8_t value);
  void SetEcgSpeed(uint8_t value);
  void SetEcgViewIdx(int32_t value);       // cycles -1 -> 5, 6 -> 0
  void SetCurrMEcgViewIdx(int32_t value);  // cycles -1 -> 4, 5 -> 0
  void SeturrCmlxChIdx(int32_t value);     // cycles over the lead count
  void SetCEnabled(bool value);
  void SetEcgEnabled(bool value);
  void SetMEnabled(bool value);
  void SetGrid5mmEnabled(bool value);
  void SetGrid1mmEnabled(bool value);
  void SetNavigatorEnabled(bool value);
  void SetRhythmsEnabled(bool value);
  void SetIsRealTime(bool value);
  // Without notification: 0 resting ECG (its amplitude and speed, averaged-complex and complex
  // areas off), 1 stress test (its amplitude and speed).
  void SetExamType(uint8_t value);
  // Without notification: the Nehb or the twelve-lead scheme and its complex lead.
  void SetIsNehbMode(bool on);

  // The lead is shown in the ECG area / the averaged-complex area by the current lead group.
  bool IsEcgLeadVisible(int lead) const;
  bool IsMEcgLeadVisible(int lead) const;

 private:
  void Changed() { Notifier.NotifySubscribers(nullptr); }

  mutable std::mutex FLock;
  int32_t FEcgPosition = 0;
  int32_t FVisibleEcgLen = 0;
  TEcgNature FNature;
  uint8_t FEcgAmpl = 10;
  uint8_t FEcgSpeed = 50;
  int32_t FCurrCmlxChIdx = 10;
  int32_t FEcgViewIdx = 5;
  int32_t FCurrMEcgViewIdx = 4;
  bool FEcgEnabled = true, FMEnabled = true, FCEnabled = true;
  bool FGrid5mmEnabled = true, FGrid1mmEnabled = true;
  bool FIsRealTime = false;
  uint8_t FExamType = 0;
  bool FNavigatorEnabled = false, FRhythmsEnabled = false;
};

}  // namespace kv
