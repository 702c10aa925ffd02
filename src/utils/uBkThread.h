#pragma once
// The named worker loop every live pipeline and device driver runs on, the drift-free pacer, the
// millisecond tick count and thread naming/priorities.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

// Milliseconds of a monotonic clock, 32-bit, wrapping about every 49.7 days. Compare ticks by
// their difference: static_cast<int32_t>(a - b).
uint32_t GetTickCount();

// Names the calling thread for debuggers and system tools; the name is cut to 15 bytes (the
// system's limit) at a character boundary.
void SetCurrentThreadName(const std::string& name);

// Relative thread priorities, lowest first.
enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// Sets the nice value of one thread (its kernel thread id) for the priority. Lowering always works;
// raising above normal needs CAP_SYS_NICE or a nice limit (RLIMIT_NICE): without it the system
// refuses (EPERM/EACCES) and the thread keeps its current priority; that is not an error here.
// True when the thread got the priority (or the nearest one the process may give).
bool SetThreadPriority(int threadId, TThreadPriority priority);
// Kernel thread id of the calling thread.
int CurrentThreadId() noexcept;

// Background worker: a named thread running passes of three callbacks until terminated.
// A pass: OnStartTick (if any and not terminated), OnTick (if not terminated), a yield of the
// processor, OnFinishTick (if any and not terminated). An exception in a pass is reported to the
// debug trace and the next pass follows. The callbacks do their own waiting.
class TBkThread {
 public:
  using TTickProc = std::function<void()>;

  // onTick is required (EKvException otherwise). The thread starts at Highest priority and runs at
  // once unless createSuspended is true (then Resume starts it).
  TBkThread(std::string name, TTickProc onStartTick, TTickProc onTick, TTickProc onFinishTick,
            bool createSuspended = false);
  // Terminates and waits for the end. Called from one of the thread's own callbacks it does not
  // wait: the running pass finishes and the thread ends by itself.
  ~TBkThread();

  TBkThread(const TBkThread&) = delete;
  TBkThread& operator=(const TBkThread&) = delete;

  void Resume();
  // Requests termination; the current pass finishes, a suspended thread ends without a pass.
  void Terminate();
  bool IsTerminated() const;
  // Waits for the thread's end (returns at once when called from the thread itself).
  void WaitFor();

  void SetPriority(TThreadPriority priority);
  TThreadPriority GetPriority() const;
  const std::string& GetName() const;

 private:
  // What the running thread uses; shared with it, so it outlives an owner that is destroyed from
  // one of the callbacks.
  struct TState;
  static void Execute(const std::shared_ptr<TState>& state);

  std::shared_ptr<TState> FState;
  std::once_flag FJoined;
  std::thread FThread;
};

// Fixed-rate pacer for one thread: the k-th call of Sleep after a reset returns at start + k x period,
// or at once when that moment has passed, so a loop keeps its average rate without drift and
// catches up after a late pass.
class TDelay {
 public:
  using TTickSource = std::function<uint32_t()>;
  using TSleeper = std::function<void(uint32_t ms)>;

  explicit TDelay(uint32_t periodMs = 1);
  // Another clock and sleep (simulations, tests).
  TDelay(uint32_t periodMs, TTickSource tick, TSleeper sleeper);

  void SetDelay(uint32_t periodMs);  // also resets
  uint32_t GetDelay() const { return FPeriod; }
  void Reset() { FCounter = 0; }
  void Sleep();

 private:
  uint32_t FPeriod;
  // Calls since the reset; wraps like the tick count, and the schedule is computed modulo 2^32 too.
  uint32_t FCounter = 0;
  uint32_t FStart = 0;
  TTickSource FTick;
  TSleeper FSleep;
};

}  // namespace kv
