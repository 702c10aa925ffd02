// Live ring buffer costs: the filter thread appends 20-sample blocks of 12 leads, the heart-rate
// thread copies the newest 15 s (7500 samples) every 2 s.
#include <benchmark/benchmark.h>

#include "kv_loopedmatrix.h"

namespace {

constexpr int kLeads = 12;
constexpr int kCapacity = 500 * 600;  // 10 minutes

void BM_LoopedSmMatrix_Append12x20(benchmark::State& state) {
  kv::TLoopedSmMatrix ring(kLeads, kCapacity);
  const kv::TSmintM block(kLeads, kv::TSmintV(20, 7));
  for (auto _ : state) ring.Append(block);
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_LoopedSmMatrix_Append12x20);

void BM_LoopedSmMatrix_GetLastData12x7500(benchmark::State& state) {
  kv::TLoopedSmMatrix ring(kLeads, kCapacity);
  const kv::TSmintM block(kLeads, kv::TSmintV(1000, 3));
  // Leave the write position where the copy has to wrap around the end.
  for (int filled = 0; filled < kCapacity + 3000; filled += 1000) ring.Append(block);
  kv::TSmintM out;
  for (auto _ : state) {
    ring.GetLastData(out, 7500);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 7500);
}
BENCHMARK(BM_LoopedSmMatrix_GetLastData12x7500);

}  // namespace
