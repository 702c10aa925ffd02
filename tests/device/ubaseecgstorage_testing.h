#pragma once
// The live storage's tests: a real recording to feed, and the test's main thread serving as the
// user-interface thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "kv_utils.h"
#include "uBaseEcgStorage.h"
#include "uFileEcgSource.h"
#include "uUiDispatcher.h"

namespace kv::testing {

// A real 12-lead recording (5000 rows, 45 beats a minute) repeated to the 15,000 rows the file
// source plays.
inline const TSmintM& RealRecording() {
  static const TSmintM recording = [] {
    const auto file = std::filesystem::path(__FILE__).parent_path() / ".." / "analysis" / "data" / "1.csv";
    const TSmintM excerpt = ReadCSV(file.string(), false);
    TSmintM r(excerpt.size());
    while (r[0].size() < static_cast<size_t>(TFileEcgSource::kLoopRows))
      for (size_t l = 0; l < r.size(); ++l) r[l].insert(r[l].end(), excerpt[l].begin(), excerpt[l].end());
    return r;
  }();
  return recording;
}

// Samples [from, from + n) of the first `leads` leads of the recording played in a loop.
inline TSmintM Played(int64_t from, int n, int leads = 12) {
  const TSmintM& rec = RealRecording();
  const auto rows = static_cast<int64_t>(rec[0].size());
  TSmintM out(static_cast<size_t>(leads), TSmintV(static_cast<size_t>(n)));
  for (int l = 0; l < leads; ++l)
    for (int i = 0; i < n; ++i) out[l][i] = rec[l][static_cast<size_t>((from + i) % rows)];
  return out;
}

inline TSmintM Join(const std::vector<TSmintM>& parts) {
  TSmintM all;
  for (const TSmintM& p : parts) {
    if (all.empty()) all.resize(p.size());
    for (size_t l = 0; l < p.size(); ++l) all[l].insert(all[l].end(), p[l].begin(), p[l].end());
  }
  return all;
}

// Hands blocks [from, from + n) of the recording to AddPacket at once.
inline void Burst(TBaseEcgStorage& storage, int64_t from, int n) {
  for (int i = 0; i < n; i += 20) storage.AddPacket(Played(from + i, 20));
}

// The main thread is the user-interface thread: it serves hand-overs while it waits.
template <class TCond>
bool ServeUntil(TQueuedUiDispatcher& ui, TCond cond, std::chrono::seconds timeout = std::chrono::seconds(90)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui.WaitAndServe(std::chrono::milliseconds(10));
  }
  return true;
}

inline void ExpectSameSamples(const TSmintM& actual, const TSmintM& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t l = 0; l < expected.size(); ++l) {
    ASSERT_EQ(actual[l].size(), expected[l].size()) << what << " lead " << l;
    for (size_t i = 0; i < expected[l].size(); ++i)
      ASSERT_EQ(actual[l][i], expected[l][i]) << what << " lead " << l << " sample " << i;
  }
}

}  // namespace kv::testing
