// The live ECG pipeline with one 12-lead stream: how many times real time it keeps up with when
// the blocks arrive as fast as it takes them, and the processor time it uses at real time. Both
// runs include the heart-rate analysis every 2 s and the saves served by a user-interface thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "kv_utils.h"
#include "uBaseEcgStorage.h"
#include "uEcgSource.h"

namespace {

using Clock = std::chrono::steady_clock;

// A real 12-lead recording (5000 rows), played in a loop.
const kv::TSmintM& Record() {
  static const kv::TSmintM record = [] {
    kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/../analysis/data/1.csv", false);
    if (m.size() != 12 || m[0].size() != 5000) throw std::runtime_error("unexpected benchmark record");
    return m;
  }();
  return record;
}

kv::TSmintM Block(int64_t from) {
  const kv::TSmintM& r = Record();
  kv::TSmintM b(12, kv::TSmintV(20));
  for (size_t l = 0; l < 12; ++l)
    for (int i = 0; i < 20; ++i) b[l][i] = r[l][static_cast<size_t>((from + i) % 5000)];
  return b;
}

// The user-interface thread: serves the hand-overs until told to end.
class TUiThread {
 public:
  TUiThread() {
    FThread = std::thread([this] {
      FUi->BindToCurrentThread();
      FBound = true;
      while (!FEnd) FUi->WaitAndServe(std::chrono::milliseconds(10));
      FUi->ServePending();
    });
    while (!FBound) std::this_thread::yield();
  }
  ~TUiThread() {
    FEnd = true;
    FThread.join();
  }
  std::shared_ptr<kv::TQueuedUiDispatcher> Ui() const { return FUi; }

 private:
  std::shared_ptr<kv::TQueuedUiDispatcher> FUi = std::make_shared<kv::TQueuedUiDispatcher>();
  std::atomic<bool> FBound{false}, FEnd{false};
  std::thread FThread;
};

void CountSaved(void* context, const kv::TSmintM& piece) {
  *static_cast<int64_t*>(context) += static_cast<int64_t>(piece[0].size());
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// 10 minutes of ECG handed over as fast as the pipeline takes it (what waits in the input ring and for the
// filter kept under 10 s so no ring is overrun); timed until the last window is filtered and the
// last full piece saved.
void BM_StorageThroughput(benchmark::State& state) {
  constexpr int64_t kSamples = 600 * kv::kSamplesPerSecond;
  double times = 0;
  for (auto _ : state) {
    TUiThread ui;
    int64_t saved = 0;
    kv::TBaseEcgStorage storage(ui.Ui());
    storage.AssignOnSaveCallback(&CountSaved, &saved);
    storage.StartEcgCollecting();
    const auto start = Clock::now();
    for (int64_t s = 0; s < kSamples; s += 20) {
      for (;;) {
        const kv::TEcgStorageCounters c = storage.GetCounters();
        const int64_t notMoved = s - (c.SavedCount + c.UnsavedCount);
        if (notMoved <= 5000 && c.PendingCount <= 8000) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      storage.AddPacket(Block(s));
    }
    for (;;) {
      const kv::TEcgStorageCounters c = storage.GetCounters();
      if (c.SavedCount + c.UnsavedCount >= kSamples && c.PendingCount < kv::TBaseEcgStorage::kFilterWindow &&
          c.UnsavedCount < kv::TBaseEcgStorage::kSavePiece)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    times = static_cast<double>(kSamples) / kv::kSamplesPerSecond / wall;
    storage.StopEcgCollecting();
  }
  state.counters["x_real_time"] = times;
}
BENCHMARK(BM_StorageThroughput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A block every 40 ms for 14 s; the processor time of the whole process over the last 10 s (the
// first 4 s only fill the first filter window) as a percentage of one core.
void BM_StorageRealTimeCpu(benchmark::State& state) {
  double percent = 0;
  for (auto _ : state) {
    TUiThread ui;
    int64_t saved = 0;
    kv::TBaseEcgStorage storage(ui.Ui());
    storage.AssignOnSaveCallback(&CountSaved, &saved);
    storage.StartEcgCollecting();
    kv::TDelay pacer(kv::TEcgSource::kBlockPeriodMs);
    constexpr int kWarmBlocks = 100, kMeasuredBlocks = 250;
    double cpuStart = 0;
    Clock::time_point wallStart;
    for (int b = 0; b < kWarmBlocks + kMeasuredBlocks; ++b) {
      if (b == kWarmBlocks) {
        cpuStart = CpuSeconds();
        wallStart = Clock::now();
      }
      storage.AddPacket(Block(static_cast<int64_t>(b) * 20));
      pacer.Sleep();
    }
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    state.SetIterationTime(wall);
    percent = 100.0 * cpu / wall;
    storage.StopEcgCollecting();
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_StorageRealTimeCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
