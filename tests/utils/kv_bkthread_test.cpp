#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "kv_dbg_utils.h"
#include "kv_exceptions.h"
#include "uBkThread.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// ---- TDelay on a simulated clock: exact schedule ----

struct FakeClock {
  uint32_t Now = 0;
  std::vector<uint32_t> Sleeps;
  TDelay Make(uint32_t period) {
    return TDelay(
        period, [this] { return Now; },
        [this](uint32_t ms) {
          Sleeps.push_back(ms);
          Now += ms;
        });
  }
};

TEST(TDelay, KeepsTheScheduleAcrossTickWrapAndCatchesUpAfterALatePass) {
  for (uint32_t start : {1000u, 0xFFFFFF00u}) {  // the second run crosses the 32-bit tick wrap
    FakeClock clock;
    clock.Now = start;
    TDelay delay = clock.Make(40);
    std::vector<uint32_t> returns;
    for (int k = 1; k <= 6; ++k) {
      delay.Sleep();
      returns.push_back(clock.Now - start);
      if (k == 2) clock.Now += 100;  // a late pass: 100 ms of work
    }
    // Calls 3 and 4 are already due (120, 160 < 180) and return at once; call 5 waits for 200.
    EXPECT_EQ(returns, (std::vector<uint32_t>{40, 80, 180, 180, 200, 240})) << start;
    EXPECT_EQ(clock.Sleeps, (std::vector<uint32_t>{40, 40, 20, 40})) << start;
  }
}

TEST(TDelay, ResetAndNewPeriodStartAFreshSchedule) {
  FakeClock clock;
  TDelay delay = clock.Make(40);
  delay.Sleep();
  delay.Sleep();
  clock.Now += 500;  // long pause
  delay.SetDelay(30);
  EXPECT_EQ(delay.GetDelay(), 30u);
  delay.Sleep();  // first call after the reset: one full period, no catching up
  delay.Sleep();
  EXPECT_EQ(clock.Sleeps, (std::vector<uint32_t>{40, 40, 30, 30}));
}

// ---- TDelay on the real clock: the schedule is checked on the simulated one above ----

TEST(TDelay, RealClockWaitsAtLeastTheSchedule) {
  TDelay delay(40);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) delay.Sleep();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 360ms);  // ten periods, the first one from the first call
}

// ---- TBkThread ----

// Waits (bounded) until pred holds; false on timeout.
template <typename Pred>
bool WaitUntil(std::mutex& m, std::condition_variable& cv, Pred pred) {
  std::unique_lock lock(m);
  return cv.wait_for(lock, 10s, pred);
}

struct Recorder {
  std::mutex M;
  std::condition_variable Cv;
  std::string Events;
  int Passes = 0;
  void Add(char c) {
    std::lock_guard lock(M);
    Events += c;
    if (c == 'F') ++Passes;
    Cv.notify_all();
  }
  std::string Get() {
    std::lock_guard lock(M);
    return Events;
  }
};

TEST(TBkThread, RunsStartTickFinishInOrderUntilTerminated) {
  Recorder rec;
  TBkThread thread(
      "Order thread", [&] { rec.Add('S'); },
      [&] {
        rec.Add('T');
        std::this_thread::sleep_for(1ms);
      },
      [&] { rec.Add('F'); });
  ASSERT_TRUE(WaitUntil(rec.M, rec.Cv, [&] { return rec.Passes >= 5; }));
  thread.Terminate();
  EXPECT_TRUE(thread.IsTerminated());
  thread.WaitFor();

  const std::string events = rec.Get();
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], "STF"[i % 3]) << events;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rec.Get(), events);  // nothing runs after the end
}

std::mutex gTraceLock;
std::vector<std::string> gTraces;
void CaptureTrace(const std::string& line) {
  std::lock_guard lock(gTraceLock);
  gTraces.push_back(line);
}

TEST(TBkThread, ExceptionInAPassIsTracedAndTheLoopGoesOn) {
  {
    std::lock_guard lock(gTraceLock);
    gTraces.clear();
  }
  SetDbgSink(&CaptureTrace);
  Recorder rec;
  int ticks = 0;  // touched by the worker only
  {
    TBkThread thread(
        "Failing thread", nullptr,
        [&] {
          rec.Add('T');
          if (++ticks == 2) throw std::runtime_error("boom");
        },
        [&] { rec.Add('F'); });
    ASSERT_TRUE(WaitUntil(rec.M, rec.Cv, [&] { return rec.Passes >= 3; }));
  }  // the destructor terminates and waits
  SetDbgSink(nullptr);

  EXPECT_EQ(rec.Get().substr(0, 6), "TFTTFT");  // the failing pass skips its finish
  std::lock_guard lock(gTraceLock);
  ASSERT_FALSE(gTraces.empty());
  EXPECT_EQ(gTraces.front(), "ERROR: TBkThread.Execute raise [boom]");
}

TEST(TBkThread, SuspendedThreadWaitsForResumeAndTakesItsNameAndPriority) {
  Recorder rec;
  std::string name;
  int nice = -100;
  TBkThread thread(
      "Base ecg source thread", nullptr,
      [&] {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        std::lock_guard lock(rec.M);
        name = buf;
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
        ++rec.Passes;
        rec.Cv.notify_all();
        std::this_thread::sleep_for(1ms);
      },
      nullptr, true);
  thread.SetPriority(TThreadPriority::Idle);  // lowering needs no privilege
  std::this_thread::sleep_for(30ms);
  {
    std::lock_guard lock(rec.M);
    EXPECT_EQ(rec.Passes, 0);
  }
  thread.Resume();
  ASSERT_TRUE(WaitUntil(rec.M, rec.Cv, [&] { return rec.Passes >= 1; }));
  thread.Terminate();
  thread.WaitFor();
  EXPECT_EQ(name, "Base ecg source");  // cut to the system's 15 characters
  EXPECT_EQ(nice, 19);
  EXPECT_EQ(thread.GetPriority(), TThreadPriority::Idle);
}

TEST(TBkThread, OwnerDestroyedFromItsOwnCallbackEndsTheThreadCleanly) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_ptr<TBkThread> owner;
  bool finished = false;
  {
    std::lock_guard lock(m);
    owner = std::make_unique<TBkThread>(
        "Self-ending", nullptr,
        [&] {
          std::lock_guard lock2(m);
          owner.reset();  // a driver that drops its own thread when the device is gone
          cv.notify_all();
        },
        [&] {
          std::lock_guard lock2(m);
          finished = true;
        });
  }
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return owner == nullptr; }));
  lock.unlock();
  std::this_thread::sleep_for(20ms);  // the pass ends on the thread's own state, not the freed owner
  lock.lock();
  EXPECT_FALSE(finished) << "a terminated pass skips its finish";
}

TEST(TBkThread, EndsWithoutAPassWhenTerminatedSuspendedAndNeedsATick) {
  bool ran = false;
  {
    TBkThread thread(
        "Never resumed", nullptr, [&] { ran = true; }, nullptr, true);
  }
  EXPECT_FALSE(ran);
  EXPECT_THROW(TBkThread("No tick", nullptr, nullptr, nullptr), EKvException);
}

}  // namespace
}  // namespace kv
