#pragma once
// Holds every rhythm pass started while the object lives once it has done a given percent, until
// the test releases it or the pass is cancelled: what a test checks meanwhile is certain to happen
// while the pass is running.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "uRhythmPass.h"

namespace kv::testing {

class TRhythmPassHold {
 public:
  explicit TRhythmPassHold(int holdAtPercent) : FState(std::make_shared<TState>()) {
    FState->HoldAt = holdAtPercent;
    TRhythmPass::SetWindowGate([st = FState](int percent, const std::atomic<bool>& cancel) {
      std::unique_lock<std::mutex> lock(st->Lock);
      if (percent < st->HoldAt || st->Released) return;
      st->Held = true;
      st->HeldAt = percent;
      st->Changed.notify_all();
      // The cancel flag is set without a word to this gate: it is looked at every millisecond.
      while (!st->Released && !cancel) st->Changed.wait_for(lock, std::chrono::milliseconds(1));
      st->Held = false;
    });
  }
  ~TRhythmPassHold() {
    Release();
    TRhythmPass::SetWindowGate(nullptr);
  }
  TRhythmPassHold(const TRhythmPassHold&) = delete;
  TRhythmPassHold& operator=(const TRhythmPassHold&) = delete;

  // A pass waits at the gate now.
  bool Held() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->Held;
  }
  // The percent it was held at (-1 before).
  int HeldAt() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->HeldAt;
  }
  // Blocks until a pass waits at the gate; false when none does within the time.
  bool WaitHeld(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    std::unique_lock<std::mutex> lock(FState->Lock);
    return FState->Changed.wait_for(lock, limit, [&] { return FState->Held; });
  }
  // Lets the passes go on, now and from now on.
  void Release() {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Released = true;
    FState->Changed.notify_all();
  }

 private:
  struct TState {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    int HoldAt = 0;
    int HeldAt = -1;
    bool Held = false;
    bool Released = false;
  };
  std::shared_ptr<TState> FState;
};

}  // namespace kv::testing
