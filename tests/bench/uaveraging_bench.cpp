// Averaged complexes of 15 s of real ECG (12 leads x 7500 samples), as every snapshot builds them
// before recognition: beats from FindChSSEx, then SumAllPick with the choice by correlation.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "kv_utils.h"
#include "uChSSAnalyser.h"

namespace {

// The QT Database excerpt of tests/data/README.md, leads II and V5 copied into all 12 leads.
const kv::TSmintM& Leads() {
  static const kv::TSmintM leads = [] {
    const kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv", false);
    if (m.size() != 12 || m[0].size() != 7500) throw std::runtime_error("unexpected benchmark record");
    kv::TSmintM all(12);
    for (size_t i = 0; i < all.size(); ++i) all[i] = m[i % 2 == 0 ? kv::leadII : kv::leadV5];
    return all;
  }();
  return leads;
}

const kv::TChSSRec& Beats() {
  static const kv::TChSSRec rec = [] {
    kv::TChSSRec r;
    if (!kv::TChSSAnalyser::FindChSSEx(Leads(), r, 12)) throw std::runtime_error("no beats found");
    return r;
  }();
  return rec;
}

void BM_SumAllPick_12x7500(benchmark::State& state) {
  const kv::TSmintM& leads = Leads();
  kv::TChSSRec rec = Beats();
  kv::TSmintM out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kv::TChSSAnalyser::SumAllPick(leads, rec, false, out));
    benchmark::ClobberMemory();
  }
  state.counters["beats"] = static_cast<double>(rec.ComplexPos.size());
  state.counters["averaged"] = static_cast<double>(rec.AveragedPos.size());
  state.SetItemsProcessed(state.iterations() * 12 * 7500);
}
BENCHMARK(BM_SumAllPick_12x7500)->Unit(benchmark::kMicrosecond);

void BM_SumAllPick_12x7500_Kept(benchmark::State& state) {
  const kv::TSmintM& leads = Leads();
  kv::TChSSRec rec = Beats();
  kv::TSmintM out;
  kv::TChSSAnalyser::SumAllPick(leads, rec, false, out);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kv::TChSSAnalyser::SumAllPick(leads, rec, true, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 12 * 7500);
}
BENCHMARK(BM_SumAllPick_12x7500_Kept)->Unit(benchmark::kMicrosecond);

}  // namespace
