/*
 * Splits the recording into overlapping windows and runs the multi-lead beat detector on each one.
 * Each beat found is turned from a window-relative position into a recording-wide position. Only
 * the beats inside each window's own share are kept, so the result ascends.
 */
#include "uBeatScan.h"

#include <algorithm>
#include <cstddef>

#include "uChSSAnalyser.h"

namespace kv {

TIntV FindBeatsInRecording(const TSmintM& leads) {
  TIntV beats;
  if (leads.empty()) return beats;
  size_t length = leads[0].size();
  // Uses the shortest lead, so that every window slice stays in range for all leads.
  for (const auto& lead : leads) length = std::min(length, lead.size());
  const auto total = static_cast<int64_t>(length);

  TSmintM window(leads.size());
  // For example, with 15000 samples the windows start at 0, 6000 and 12000, and the last one
  // covers only 3000 samples.
  for (int64_t start = 0; start < total; start += kBeatScanStep) {
    const int64_t end = std::min<int64_t>(start + kBeatScanWindow, total);
    for (size_t l = 0; l < leads.size(); ++l)
      window[l].assign(leads[l].begin() + start, leads[l].begin() + end);

    TChSSRec rec;
    rec.StartPos = static_cast<int32_t>(start);
    rec.EndPos = static_cast<int32_t>(end - 1);
    if (!TChSSAnalyser::FindChSSEx(window, rec, static_cast<int>(window.size()))) continue;

    // For example, the window starting at 6000 keeps beats from 6750 up to, not including, 12750.
    const int64_t shareFrom = start == 0 ? 0 : start + kBeatScanMargin;
    const bool lastWindow = start + kBeatScanStep >= total;
    const int64_t shareTo = lastWindow ? total : start + kBeatScanStep + kBeatScanMargin;
    for (const int32_t pos : rec.RPos) {
      const int64_t at = start + pos;
      if (at < shareFrom || at >= shareTo) continue;
      // Neighbouring windows can place one beat near their share boundary a few samples apart,
      // on both sides of it: the second is the same beat.
      if (!beats.empty() && at - beats.back() < kBeatRefractorySpan) continue;
      beats.push_back(static_cast<int32_t>(at));
    }
  }
  return beats;
}

}  // namespace kv
