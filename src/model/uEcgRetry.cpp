/*
 * Runs a test on its own thread until it succeeds or is cancelled, waiting FPeriodMs between
 * failed attempts. RetryNow cuts a wait short, and Status reports the attempts, last error and
 * seconds to the next try. All shared state is guarded by FLock.
 */
#include "uEcgRetry.h"

#include <exception>

#include "kv_log.h"
#include "uBkThread.h"

namespace kv {

TEcgRetry::TEcgRetry(TTest test, int periodMs) : FTest(std::move(test)), FPeriodMs(periodMs) {
  // The thread starts at once, so the first attempt may run before the constructor returns.
  FThread = std::thread([this] { Loop(); });
}

TEcgRetry::~TEcgRetry() { Cancel(); }

void TEcgRetry::Loop() {
  SetCurrentThreadName("ECG retry thread");
  for (;;) {
    {
      std::lock_guard lock(FLock);
      if (FStop) return;
      FStatus.Testing = true;
      ++FStatus.Attempts;
    }
    std::string error;
    try {
      // The test runs without the lock, so Status and RetryNow still answer while it runs.
      FTest();
    } catch (const std::exception& e) {
      error = e.what();
    }
    std::unique_lock lock(FLock);
    FStatus.Testing = false;
    if (error.empty()) {
      FStatus.Succeeded = true;
      return;
    }
    // A repeated error is logged once, until its message changes.
    if (error != FStatus.LastError) LogW("Повторная проверка электрокардиографа: " + error);
    FStatus.LastError = error;
    FNext = std::chrono::steady_clock::now() + std::chrono::milliseconds(FPeriodMs);
    // The wait ends at FNext, on Cancel or on RetryNow. FNow is cleared so that one request gives
    // one extra attempt.
    FWake.wait_until(lock, FNext, [this] { return FStop || FNow; });
    FNow = false;
  }
}

void TEcgRetry::RetryNow() {
  std::lock_guard lock(FLock);
  FNow = true;
  FWake.notify_all();
}

void TEcgRetry::Cancel() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
    FWake.notify_all();
  }
  // If a test is running, the join waits for it to return.
  if (FThread.joinable()) FThread.join();
}

TEcgRetry::TStatus TEcgRetry::Status() const {
  std::lock_guard lock(FLock);
  TStatus s = FStatus;
  if (!s.Testing && !s.Succeeded && s.Attempts > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FNext - std::chrono::steady_clock::now()).count();
    // The time is rounded up: 1500 ms left shows as 2 seconds.
    s.SecondsToNext = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
  }
  return s;
}

bool TEcgRetry::Succeeded() const {
  std::lock_guard lock(FLock);
  return FStatus.Succeeded;
}

}  // namespace kv
