// Beat detection cost on 15 s of real ECG (7500 samples of 12 leads), the window that the live
// heart-rate thread analyses every 2 s and the examination-wide pass every 12 s of recording.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "kv_utils.h"
#include "uChSSAnalyser.h"

namespace {

// The QT Database excerpt of tests/data/README.md: leads II and V5 recorded, the others 0.
const kv::TSmintM& Record() {
  static const kv::TSmintM leads = [] {
    kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv", false);
    if (m.size() != 12 || m[0].size() != 7500) throw std::runtime_error("unexpected benchmark record");
    return m;
  }();
  return leads;
}

// All 12 leads carrying signal: the two recorded leads in turn.
const kv::TSmintM& RecordAllLeads() {
  static const kv::TSmintM leads = [] {
    const kv::TSmintM& m = Record();
    kv::TSmintM all(12);
    for (size_t i = 0; i < all.size(); ++i) all[i] = m[i % 2 == 0 ? kv::leadII : kv::leadV5];
    return all;
  }();
  return leads;
}

void Run(benchmark::State& state, const kv::TSmintM& leads) {
  kv::TChSSRec rec;
  for (auto _ : state) {
    rec = kv::TChSSRec{};
    benchmark::DoNotOptimize(kv::TChSSAnalyser::FindChSSEx(leads, rec, 12));
  }
  state.counters["beats"] = rec.Count;
  state.counters["ChSS"] = rec.ChSS;
  state.SetItemsProcessed(state.iterations() * 12 * 7500);
}

void BM_FindChSSEx_12x7500_TwoRecorded(benchmark::State& state) {
  Run(state, Record());
}
BENCHMARK(BM_FindChSSEx_12x7500_TwoRecorded)->Unit(benchmark::kMicrosecond);

void BM_FindChSSEx_12x7500_AllRecorded(benchmark::State& state) {
  Run(state, RecordAllLeads());
}
BENCHMARK(BM_FindChSSEx_12x7500_AllRecorded)->Unit(benchmark::kMicrosecond);

void BM_CalcArr_7500(benchmark::State& state) {
  const kv::TSmintV& lead = Record()[kv::leadII];
  kv::TChSSRec rec;
  for (auto _ : state) benchmark::DoNotOptimize(kv::TChSSAnalyser::CalcArr(lead, rec));
  state.counters["beats"] = rec.Count;
  state.SetItemsProcessed(state.iterations() * 7500);
}
BENCHMARK(BM_CalcArr_7500)->Unit(benchmark::kMicrosecond);

}  // namespace
