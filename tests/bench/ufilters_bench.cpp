// Filter costs with the default settings on a real record: the live filter thread filters
// 2000-sample windows of each measured lead, the heart-rate and snapshot code 15 s (7500 samples).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "uFilters.h"

namespace {

// Lead II (second column) of the QT Database excerpt, see tests/data/README.md.
const kv::TSmintV& RecordLeadII() {
  static const kv::TSmintV lead = [] {
    const std::string path = std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    kv::TSmintV v;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream cols(line);
      std::string cell;
      std::getline(cols, cell, ';');
      std::getline(cols, cell, ';');
      v.push_back(static_cast<int16_t>(std::stoi(cell)));
    }
    return v;
  }();
  return lead;
}

void BM_TransrormationOfArr(benchmark::State& state) {
  const auto len = static_cast<size_t>(state.range(0));
  const kv::TSmintV& record = RecordLeadII();
  if (record.size() < len) {
    state.SkipWithError("record too short");
    return;
  }
  const kv::TSmintV source(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(len));
  const kv::TFilterOpts opts;  // defaults: all filters on, 0.8 Hz, 50 +- 1 Hz, window 12
  kv::TSmintV work(len);
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), work.begin());
    kv::TransrormationOfArr(work, opts);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransrormationOfArr)->Arg(2000)->Arg(7500)->Unit(benchmark::kMicrosecond);

}  // namespace
