// A whole snapshot calculation, as the live heart-rate thread runs one every 2 s: 15 s of 12 leads
// filtered, beats, averaged complexes and recognition.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "kv_utils.h"
#include "uPhoto.h"

namespace {

// The QT Database excerpt records leads II and V5 only: they fill the recorded leads I, III and
// V1-V6 in turn (raw), and the calculation derives II, aVR, aVL and aVF from them.
const kv::TSmintM& Record() {
  static const kv::TSmintM record = [] {
    const kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv", false);
    if (m.size() != 12 || m[0].size() != 7500) throw std::runtime_error("unexpected benchmark record");
    kv::TSmintM all(12);
    for (size_t i = 0; i < all.size(); ++i) all[i] = i % 2 == 0 ? m[kv::leadII] : m[kv::leadV5];
    return all;
  }();
  return record;
}

void BM_PhotoCalculate12x7500(benchmark::State& state) {
  const kv::TSmintM& record = Record();
  int beats = 0, rate = 0;
  bool calculated = false;
  for (auto _ : state) {
    const kv::IPhoto photo = kv::TPhoto::Create();
    photo->InitByReadEcg(record);
    photo->Calculate();
    calculated = photo->IsCalculated();
    beats = photo->GetChSS().Count;
    rate = photo->GetFrd().ChSS;
  }
  if (!calculated) state.SkipWithError("the snapshot was not calculated");
  state.counters["beats"] = beats;
  state.counters["ChSS"] = rate;
}
BENCHMARK(BM_PhotoCalculate12x7500)->Unit(benchmark::kMillisecond);

}  // namespace
