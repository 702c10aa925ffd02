#pragma once
// A portable event object, the in-process stand-in for a named system event: one thread waits,
// another sets it. An auto-reset event lets one waiter through per Set and resets itself; a
// manual-reset event stays set until Reset. The name is only for logs and debugging.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace kv {

// Names of the events the live window waits for while a snapshot is calculated in the background.
inline constexpr const char* kSaveDataEventName = "KALVO_SAVEDATA_EVENT";
inline constexpr const char* kWaitPhotoCalculationEventName = "KALVO_WAIT_PHOTO_CALCULATION_EVENT";

class TKvEvent {
 public:
  explicit TKvEvent(std::string name = {}, bool manualReset = true, bool initialState = false)
      : FName(std::move(name)), FManualReset(manualReset), FSignaled(initialState) {}
  TKvEvent(const TKvEvent&) = delete;
  TKvEvent& operator=(const TKvEvent&) = delete;

  void Set() {
    {
      std::lock_guard lock(FMutex);
      FSignaled = true;
    }
    if (FManualReset)
      FCond.notify_all();
    else
      FCond.notify_one();
  }
  void Reset() {
    std::lock_guard lock(FMutex);
    FSignaled = false;
  }
  // True when the event is (or becomes) set within timeoutMs; a negative timeout waits forever.
  // An auto-reset event is reset by the successful wait.
  bool WaitFor(int32_t timeoutMs = -1) {
    std::unique_lock lock(FMutex);
    const auto ready = [this] { return FSignaled; };
    if (timeoutMs < 0)
      FCond.wait(lock, ready);
    else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
      return false;
    if (!FManualReset) FSignaled = false;
    return true;
  }
  // The state without waiting (and without resetting an auto-reset event).
  bool IsSet() const {
    std::lock_guard lock(FMutex);
    return FSignaled;
  }
  const std::string& GetName() const { return FName; }
  bool IsManualReset() const { return FManualReset; }

 private:
  const std::string FName;
  const bool FManualReset;
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSignaled;
};

}  // namespace kv
