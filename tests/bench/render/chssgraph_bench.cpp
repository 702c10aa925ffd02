// The trends graph: a repaint of a one-hour stress test at 1920 x 400, and one live heart-rate point
// pushed and drained (with the heap allocations it costs counted).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <new>

#include "uChSSGraphData.h"

namespace {
std::atomic<int64_t> gAllocations = 0;
}

// Every allocation of the program counted (the default ones do the work).
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr double kDay = 86400;

// An hour: two heart-rate points a second, a pressure every minute, 20 stages of 3 minutes going
// up by 20 W to 400 W (each stage as the stored examination gives it: its start and its end).
void FillHour(kv::TChSSGraphData& g) {
  g.SetMaxLevel(160);
  kv::TChSSPointArrOld rates;
  for (int i = 0; i < 7200; ++i) rates.push_back(kv::CreateChSSPointOld(70 + i / 80 + (i * 37) % 9, i / 2));
  g.Push(rates);
  kv::TArterialPressurePointV bp;
  for (int m = 0; m < 60; ++m)
    bp.push_back(kv::CreateArterialPressurePoint(120 + m, 80 + m / 3, (m * 60 + 30) / kDay));
  g.Push(bp);
  kv::TPowerPointV power;
  for (int s = 0; s < 20; ++s) {
    power.push_back(kv::CreatePowerPoint(20 * (s + 1), s * 180 / kDay));
    power.push_back(kv::CreatePowerPoint(20 * (s + 1), (s + 1) * 180 / kDay));
  }
  g.Push(power);
  for (int k = 1; k <= 5; ++k) g.PushMarker(k * 600 / kDay);
  g.Drain();
  g.ApplySwitches({.Markers = true});
}

void BM_TrendsRepaintHour(benchmark::State& state) {
  kv::TChSSGraphData g;
  FillHour(g);
  QImage img(1920, 400, QImage::Format_ARGB32_Premultiplied);
  g.Chart().SetHover(1000);
  for (auto _ : state) {
    QPainter p(&img);
    g.Chart().Paint(p, img.rect());
  }
  state.counters["target ms"] = 5;
}
BENCHMARK(BM_TrendsRepaintHour)->Unit(benchmark::kMillisecond);

// One live point queued and drained onto a series that already holds half an hour.
void BM_PushHeartRatePoint(benchmark::State& state) {
  kv::TChSSGraphData g;
  g.SetWakeUp([] {});
  int n = 0;
  const auto refill = [&] {
    g.Clear();
    for (n = 0; n < 3600; ++n) g.Push(kv::CreateChSSPointOld(80, n / 2));
    g.Drain();
  };
  refill();
  int64_t refills = 0;  // allocations of the refills, not counted
  const int64_t before = gAllocations.load();
  for (auto _ : state) {
    g.Push(kv::CreateChSSPointOld(80 + n % 7, n / 2));
    g.Drain();
    if (++n == 7200) {
      state.PauseTiming();
      const int64_t a = gAllocations.load();
      refill();
      refills += gAllocations.load() - a;
      state.ResumeTiming();
    }
  }
  state.counters["allocs/push"] = benchmark::Counter(
      static_cast<double>(gAllocations.load() - before - refills), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PushHeartRatePoint)->Unit(benchmark::kNanosecond);

}  // namespace
