#pragma once
// Synthetic ECG leads for the analysis tests: a beat train on a slightly noisy baseline.
#include <cstdint>
#include <vector>

#include "kv_types.h"

namespace kv::testing {

// A lead of `length` samples: every beat is an R wave (a triangle downward in sample values, 20
// samples each side of its peak) of `amplitude` counts followed by a broad T wave, on a baseline
// with a deterministic noise of up to 12 counts.
inline TSmintV MakeBeatLead(int length, const std::vector<int>& peaks, int amplitude = -400) {
  std::vector<int> v(static_cast<size_t>(length), 0);
  uint32_t seed = 12345;
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<int>((seed >> 16) % 25) - 12;
  }
  auto add = [&](int i, int value) {
    if (i >= 0 && i < length) v[static_cast<size_t>(i)] += value;
  };
  for (const int p : peaks) {
    for (int k = -20; k <= 20; ++k) add(p + k, amplitude * (20 - (k < 0 ? -k : k)) / 20);
    for (int k = 0; k < 100; ++k) add(p + 120 + k, -(60 * k * (100 - k)) / 2500 / 4);
  }
  TSmintV out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(v[i]);
  return out;
}

// Beats every `interval` samples from `first` while they fit.
inline std::vector<int> EveryInterval(int first, int interval, int length) {
  std::vector<int> peaks;
  for (int p = first; p < length; p += interval) peaks.push_back(p);
  return peaks;
}

}  // namespace kv::testing
