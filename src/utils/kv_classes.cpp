/*
 * Implements the ECG drawing scale, a mutex-guarded subscriber list and the process-wide
 * wait-cursor hook. NotifySubscribers copies the list under the lock and calls the callbacks
 * outside it, holding one wait-cursor token for the whole pass.
 */
#include "kv_classes.h"

#include <algorithm>

namespace kv {

// ---- TScaleMan ----

TScaleMan::TScaleMan(double amplScale, double verticalDpi) : FAmplScale(amplScale), FDpi(verticalDpi) {
  InitBases();
}

void TScaleMan::InitBases() {
  // Example: 96 dpi gives 3.78 px/mm; with 0.005 mV per count and 10 mm/mV one count is 0.005 *
  // 3.78 * 10 ≈ 0.19 px high.
  FPixelsPerMM = FDpi / 25.4;
  FCountsToPixelsBase = FAmplScale * FPixelsPerMM;
  FSamplesToPixelsBase = FPixelsPerMM / kSamplesPerSecond;
  InitScaleCoeff(FSpeed, FAmplitude);
}

void TScaleMan::InitByCanvas(double verticalDpi) {
  FDpi = verticalDpi;
  InitBases();
}

void TScaleMan::SetAmplScale(double amplScale) {
  FAmplScale = amplScale;
  InitBases();
}

void TScaleMan::InitScaleCoeff(double speed, double amplitude) {
  FSpeed = speed;
  FAmplitude = amplitude;
  FPixelsPerSample = speed * FSamplesToPixelsBase;
  FPixelsPerCount = amplitude * FCountsToPixelsBase;
}

// ---- TNotifyEvents ----

int TNotifyEvents::Subscribe(const void* key, TCallback callback) {
  std::lock_guard lock(FLock);
  FItems.push_back({key, std::move(callback), FNextId++});
  return static_cast<int>(FItems.size()) - 1;
}

void TNotifyEvents::Unsubscribe(const void* key) {
  std::lock_guard lock(FLock);
  std::erase_if(FItems, [key](const TItem& item) { return item.Key == key; });
}

void TNotifyEvents::NotifySubscribers(const void* sender) const {
  std::vector<TItem> items;
  {
    std::lock_guard lock(FLock);
    items = FItems;
  }
  // Callbacks run without the lock, so they may Subscribe or Unsubscribe without deadlocking on
  // the non-recursive mutex; IsSubscribed skips items removed meanwhile.
  const auto cursor = TWaitCursorHook::Show();
  for (const auto& item : items)
    if (item.Key != sender && item.Callback && IsSubscribed(item.Id)) item.Callback(sender);
}

bool TNotifyEvents::IsSubscribed(uint64_t id) const {
  std::lock_guard lock(FLock);
  return std::any_of(FItems.begin(), FItems.end(), [id](const TItem& item) { return item.Id == id; });
}

int TNotifyEvents::Count() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

// ---- TWaitCursorHook ----

namespace {

struct THook {
  std::mutex Lock;
  TWaitCursorHook::TFactory Factory;
};

THook& Hook() {
  // A function-local static is built on first use, so SetFactory and Show work even when called
  // from other static initialisers.
  static THook hook;
  return hook;
}

}  // namespace

void TWaitCursorHook::SetFactory(TFactory factory) {
  std::lock_guard lock(Hook().Lock);
  Hook().Factory = std::move(factory);
}

std::shared_ptr<void> TWaitCursorHook::Show() {
  TFactory factory;
  {
    std::lock_guard lock(Hook().Lock);
    factory = Hook().Factory;
  }
  return factory ? factory() : nullptr;
}

}  // namespace kv
