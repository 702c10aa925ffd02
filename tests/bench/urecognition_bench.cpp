// Wave recognition of the 12 averaged complexes of one snapshot (15 s of real ECG).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "kv_filteropts.h"
#include "kv_utils.h"
#include "uChSSAnalyser.h"
#include "uFilters.h"
#include "uRecognition.h"

namespace {

// Averaged complexes of the QT Database excerpt (leads II and V5 recorded): the filtered leads II
// and V5 in turn fill the 12 leads, as in the beat detection benchmark.
const kv::TSmintM& Complexes() {
  static const kv::TSmintM complexes = [] {
    const kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv", false);
    if (m.size() != 12 || m[0].size() != 7500) throw std::runtime_error("unexpected benchmark record");
    kv::TSmintV ii = m[kv::leadII], v5 = m[kv::leadV5];
    const kv::TFilterOpts opts;
    kv::TransrormationOfArr(ii, opts);
    kv::TransrormationOfArr(v5, opts);
    kv::TSmintM all(12);
    for (size_t i = 0; i < all.size(); ++i) all[i] = i % 2 == 0 ? ii : v5;
    kv::TChSSRec rec;
    kv::TChSSAnalyser::FindChSSEx(all, rec, 12);
    kv::TSmintM out;
    kv::TChSSAnalyser::SumAllPick(all, rec, false, out);
    if (out.size() != 12 || out[0].size() != 500) throw std::runtime_error("no averaged complex");
    return out;
  }();
  return complexes;
}

// state.range(0): the recognition method (0 rule-based, 1 wavelet delineation).
void BM_Recognition_MainProc12(benchmark::State& state) {
  const kv::TSmintM& complexes = Complexes();
  kv::TFRD frd;
  frd.ChSS = 75;
  kv::TRecognOptions opts;
  opts.Method = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    kv::Recognition_MainProc(complexes, 500, 250, 12, frd, nullptr, opts);
    benchmark::DoNotOptimize(frd);
  }
  state.counters["flagsII"] = frd.Points[kv::leadII].Flags;
}
BENCHMARK(BM_Recognition_MainProc12)->Arg(0)->Arg(1);

}  // namespace
