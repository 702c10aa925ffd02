#include "uBkThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "kv_dbg_utils.h"
#include "kv_exceptions.h"

namespace kv {

uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SetCurrentThreadName(const std::string& name) {
  constexpr size_t kMaxName = 15;  // 16 bytes with the terminator
  size_t len = std::min(name.size(), kMaxName);
  // Do not cut a UTF-8 sequence: step back over continuation bytes.
  while (len > 0 && len < name.size() && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) --len;
  pthread_setname_np(pthread_self(), name.substr(0, len).c_str());
}

int CurrentThreadId() noexcept {
  thread_local const int tid = static_cast<int>(syscall(SYS_gettid));
  return tid;
}

bool SetThreadPriority(int threadId, TThreadPriority priority) {
  static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
  // On Linux the nice value belongs to the thread (its kernel id), not to the whole process.
  // Raising a priority needs CAP_SYS_NICE or a RLIMIT_NICE allowance: without them the thread
  // gets as close as the allowance permits, or keeps its priority, which only affects
  // responsiveness under load. Real-time scheduling is not used.
  const int wanted = kNice[static_cast<int>(priority)];
  const auto tid = static_cast<id_t>(threadId);
  if (setpriority(PRIO_PROCESS, tid, wanted) == 0) return true;
  rlimit rl{};
  if (getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    const int allowed = std::max(wanted, 20 - static_cast<int>(rl.rlim_cur));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && allowed < current) return setpriority(PRIO_PROCESS, tid, allowed) == 0;
  }
  return false;
}

// ---- TBkThread ----

struct TBkThread::TState {
  std::string Name;
  TTickProc OnStartTick, OnTick, OnFinishTick;
  std::atomic<bool> Terminated{false};
  std::mutex Lock;  // Suspended, Priority, ThreadId
  std::condition_variable Resumed;
  bool Suspended = false;
  TThreadPriority Priority = TThreadPriority::Highest;
  int ThreadId = 0;
};

TBkThread::TBkThread(std::string name, TTickProc onStartTick, TTickProc onTick, TTickProc onFinishTick,
                     bool createSuspended)
    : FState(std::make_shared<TState>()) {
  FState->Name = std::move(name);
  if (!onTick) throw EKvException("TBkThread [" + FState->Name + "]: не задан обработчик OnTick");
  FState->OnStartTick = std::move(onStartTick);
  FState->OnTick = std::move(onTick);
  FState->OnFinishTick = std::move(onFinishTick);
  FState->Suspended = createSuspended;
  FThread = std::thread(&TBkThread::Execute, FState);
}

TBkThread::~TBkThread() {
  Terminate();
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();  // destroyed from its own callback: the thread keeps the state and ends
    return;
  }
  WaitFor();
}

void TBkThread::Resume() {
  std::lock_guard lock(FState->Lock);
  FState->Suspended = false;
  FState->Resumed.notify_all();
}

void TBkThread::Terminate() {
  std::lock_guard lock(FState->Lock);
  FState->Terminated = true;
  FState->Resumed.notify_all();
}

bool TBkThread::IsTerminated() const { return FState->Terminated.load(); }

const std::string& TBkThread::GetName() const { return FState->Name; }

void TBkThread::WaitFor() {
  if (FThread.get_id() == std::this_thread::get_id()) return;
  std::call_once(FJoined, [this] {
    if (FThread.joinable()) FThread.join();
  });
}

void TBkThread::SetPriority(TThreadPriority priority) {
  std::lock_guard lock(FState->Lock);
  FState->Priority = priority;
  if (FState->ThreadId != 0) SetThreadPriority(FState->ThreadId, priority);
}

TThreadPriority TBkThread::GetPriority() const {
  std::lock_guard lock(FState->Lock);
  return FState->Priority;
}

void TBkThread::Execute(const std::shared_ptr<TState>& state) {
  TState& s = *state;
  SetCurrentThreadName(s.Name);
  {
    std::unique_lock lock(s.Lock);
    s.ThreadId = CurrentThreadId();
    SetThreadPriority(s.ThreadId, s.Priority);
    s.Resumed.wait(lock, [&s] { return !s.Suspended || s.Terminated; });
  }
  while (!s.Terminated) {
    try {
      if (s.OnStartTick && !s.Terminated) s.OnStartTick();
      if (!s.Terminated) s.OnTick();
      std::this_thread::yield();
      if (s.OnFinishTick && !s.Terminated) s.OnFinishTick();
    } catch (const std::exception& e) {
      dbg("ERROR: TBkThread.Execute raise [" + std::string(e.what()) + "]");
    } catch (...) {
      dbg("ERROR: TBkThread.Execute raise [unknown exception]");
    }
  }
}

// ---- TDelay ----

TDelay::TDelay(uint32_t periodMs)
    : TDelay(periodMs, &GetTickCount,
             [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

TDelay::TDelay(uint32_t periodMs, TTickSource tick, TSleeper sleeper)
    : FPeriod(periodMs), FTick(std::move(tick)), FSleep(std::move(sleeper)) {}

void TDelay::SetDelay(uint32_t periodMs) {
  FPeriod = periodMs;
  Reset();
}

void TDelay::Sleep() {
  ++FCounter;
  // 1: the first call after a reset; 0: the counter has just wrapped, which starts a new schedule.
  if (FCounter <= 1) {
    FStart = FTick();
    FSleep(FPeriod);
    return;
  }
  const uint32_t due = FStart + FCounter * FPeriod;  // modulo 2^32, like the tick count
  const auto wait = static_cast<int32_t>(due - FTick());
  if (wait > 0) FSleep(static_cast<uint32_t>(wait));
}

}  // namespace kv
