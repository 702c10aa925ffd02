/*
 * Gives a robust average of a series. The values are counted into 101 bins over their range, and
 * each occupied bin's level is weighted by base raised to its share of the fullest bin. The most
 * common level then pulls the result toward itself, while scattered outliers weigh little more
 * than 1.
 */
#include "uChSSMiddleMaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "uVectorUtils.h"

namespace kv {

int TChSSMiddleMaker::GetExtMiddleSum(const TSmintV& values, int base) {
  if (values.empty()) return 0;
  const TMinMax mm = FindMinMax(values);
  if (mm.Min == mm.Max) return mm.Min;

  constexpr int kBins = 101;
  const float step = static_cast<float>(mm.Max - mm.Min) / 100.0f;
  std::array<float, kBins> count{};
  for (const int16_t v : values) {
    auto b = static_cast<int>(std::trunc(static_cast<double>(v - mm.Min) / static_cast<double>(step)));
    if (b < 0) b = 0;
    // The lowest value always falls in bin 0. The clamp only guards the highest value against
    // float rounding of step, where its quotient lands at or near 100.
    if (b >= kBins) b = kBins - 1;
    count[static_cast<size_t>(b)] += 1.0f;
  }
  float cmax = 0.0f;
  for (const float c : count) cmax = std::max(cmax, c);

  float numerator = 0.0f;
  float denominator = 0.0f;
  for (int b = 0; b < kBins; ++b) {
    const float c = count[static_cast<size_t>(b)];
    if (c <= 0.0f) continue;
    // For example, values {10, 10, 10, 20} with base 3 give step 0.1, bin 0 holding 3 and bin 100
    // holding 1. The weights are 3 and 3^(1/3) ≈ 1.442, so (30 + 28.84) / 4.442 ≈ 13.25, which
    // returns 13.
    const float weight = std::pow(static_cast<float>(base), c / cmax);
    numerator += (static_cast<float>(mm.Min) + static_cast<float>(b) * step) * weight;
    denominator += weight;
  }
  const float mean = numerator / denominator;
  // A base that gives no positive weight leaves nothing to average.
  if (!std::isfinite(mean)) return 0;
  return static_cast<int>(std::nearbyint(mean));
}

}  // namespace kv
