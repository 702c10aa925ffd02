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

int CurrentThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}

void SetThreadPriority(int threadId, TThreadPriority priority) {
  static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
  // On Linux the nice value belongs to the thread (its kernel id), not to the whole process.
  // Raising a priority without the privilege fails with EPERM/EACCES; the thread then simply keeps
  // its priority, which only affects responsiveness under load.
  setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), kNice[static_cast<int>(priority)]);
}

// ---- TBkThread ----

TBkThread::TBkThread(std::string name, TTickProc onStartTick, TTickProc onTick, TTickProc onFinishTick,
                     bool createSuspended)
    : FName(std::move(name)),
      FOnStartTick(std::move(onStartTick)),
      FOnTick(std::move(onTick)),
      FOnFinishTick(std::move(onFinishTick)),
      FSuspended(createSuspended) {
  if (!FOnTick) throw EKvException("TBkThread [" + FName + "]: не задан обработчик OnTick");
  FThread = std::thread(&TBkThread::Execute, this);
}

TBkThread::~TBkThread() {
  Terminate();
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();  // the owner is destroyed from its own callback: nothing left to wait for
    return;
  }
  WaitFor();
}

void TBkThread::Resume() {
  std::lock_guard lock(FLock);
  FSuspended = false;
  FResumed.notify_all();
}

void TBkThread::Terminate() {
  std::lock_guard lock(FLock);
  FTerminated = true;
  FResumed.notify_all();
}

void TBkThread::WaitFor() {
  if (FThread.get_id() == std::this_thread::get_id()) return;
  std::call_once(FJoined, [this] {
    if (FThread.joinable()) FThread.join();
  });
}

void TBkThread::SetPriority(TThreadPriority priority) {
  std::lock_guard lock(FLock);
  FPriority = priority;
  if (FThreadId != 0) SetThreadPriority(FThreadId, priority);
}

TThreadPriority TBkThread::GetPriority() const {
  std::lock_guard lock(FLock);
  return FPriority;
}

void TBkThread::Execute() {
  SetCurrentThreadName(FName);
  {
    std::unique_lock lock(FLock);
    FThreadId = CurrentThreadId();
    SetThreadPriority(FThreadId, FPriority);
    FResumed.wait(lock, [this] { return !FSuspended || FTerminated; });
  }
  while (!FTerminated) {
    try {
      if (FOnStartTick && !FTerminated) FOnStartTick();
      if (!FTerminated) FOnTick();
      std::this_thread::yield();
      if (FOnFinishTick && !FTerminated) FOnFinishTick();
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
