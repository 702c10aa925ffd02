#pragma once
// The electrocardiograph tested again aside while a recording waits for it: a worker thread tries
// the test at once and then every few seconds (or at once when asked) until a try succeeds or the
// retries are cancelled. The window that waits only looks at the state now and then, so it goes on
// working meanwhile. While the worker runs it is the only one that drives the device.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

class TEcgRetry {
 public:
  static constexpr int kPeriodMs = 5000;
  // One try: returns when the device answers, raises with the text to show when it does not.
  using TTest = std::function<void()>;

  struct TStatus {
    int Attempts = 0;         // tries made so far
    bool Testing = false;     // a try is under way
    bool Succeeded = false;   // the last try found the device: the worker has ended
    int SecondsToNext = 0;    // until the next try (between tries)
    std::string LastError;    // the last failed try's message
  };

  TEcgRetry(TTest test, int periodMs = kPeriodMs);
  ~TEcgRetry();
  TEcgRetry(const TEcgRetry&) = delete;
  TEcgRetry& operator=(const TEcgRetry&) = delete;

  // The next try now instead of at the end of the wait.
  void RetryNow();
  // No more tries; waits for a try under way to end.
  void Cancel();
  TStatus Status() const;
  bool Succeeded() const;

 private:
  void Loop();

  TTest FTest;
  const int FPeriodMs;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false, FNow = false;
  TStatus FStatus;
  std::chrono::steady_clock::time_point FNext{};
  std::thread FThread;
};

}  // namespace kv
