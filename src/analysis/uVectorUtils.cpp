#include "uVectorUtils.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kv {

TSmintV ToDerivative(const TSmintV& values) {
  TSmintV out(values.size(), 0);
  for (size_t i = 1; i < values.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(values[i] - values[i - 1]));
  return out;
}

TIntV ToDerivative(const TIntV& values) {
  TIntV out(values.size(), 0);
  for (size_t i = 1; i < values.size(); ++i)
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(values[i]) - static_cast<uint32_t>(values[i - 1]));
  return out;
}

TMinMax FindMinMax(const TSmintV& values) {
  TMinMax r;
  for (const int16_t v : values) {
    r.Min = std::min<int>(r.Min, v);
    r.Max = std::max<int>(r.Max, v);
  }
  return r;
}

void DevideVec(TIntV& values, int d) {
  if (d == 0) return;
  for (auto& v : values) {
    // INT_MIN / -1 is the one quotient that does not fit; it keeps the low 32 bits.
    v = (d == -1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v / d;
  }
}

void IncLength(TIntV& values, int x) {
  values.push_back(x);
}

void IncLength(TSmintV& values, int16_t x) {
  values.push_back(x);
}

namespace {

// Counters of a sliding window for the levels -128..127 (index = level + 128), with the two levels
// of the band kept up to date as values come and go: they move little from one block to the next,
// so a query costs a few steps instead of a scan of every level.
class THistogram {
public:
  explicit THistogram(int minCount) : FMinCount(minCount) {}

  void Add(int16_t v) { Count(v, 1); }
  void Remove(int16_t v) { Count(v, -1); }

  // lower: the lowest level v in -128..0 with more than the fraction of the window <= v (0 when
  // none); upper: the highest level v in 128..0 with more than the fraction >= v (0 when none).
  void Levels(int& lower, int& upper) {
    // FBelow counts the values <= FLower; a level qualifies when that reaches FMinCount.
    while (FBelow < FMinCount && FLower < 0) FBelow += FCount[Index(++FLower)];
    while (FLower > -128 && FBelow - FCount[Index(FLower)] >= FMinCount) FBelow -= FCount[Index(FLower--)];
    lower = FLower;
    // FAbove counts the values >= FUpper (no value reaches 128).
    while (FAbove < FMinCount && FUpper > 0) FAbove += FCount[Index(--FUpper)];
    while (FUpper < 128 && FAbove - FCount[Index(FUpper)] >= FMinCount) FAbove -= FCount[Index(FUpper++)];
    upper = FUpper;
  }

private:
  // The low 8 bits as a signed byte: 130 counts as -126.
  static int Level(int16_t v) { return static_cast<int8_t>(v & 0xFF); }
  static size_t Index(int level) { return static_cast<size_t>(level + 128); }
  void Count(int16_t v, int step) {
    const int level = Level(v);
    FCount[Index(level)] += step;
    if (level <= FLower) FBelow += step;
    if (level >= FUpper) FAbove += step;
  }

  int FMinCount;
  std::array<int, 257> FCount{};
  int FLower = 0;
  int FBelow = 0;
  int FUpper = 0;
  int FAbove = 0;
};

}  // namespace

void GetDistribution(const TSmintV& values, int blockSize, int window, double fraction, TIntV& lower,
                     TIntV& upper) {
  lower.clear();
  upper.clear();
  if (blockSize < 1) return;
  const int len = static_cast<int>(values.size());
  const size_t entries = static_cast<size_t>(len / blockSize + 1);
  lower.assign(entries, 0);
  upper.assign(entries, 0);
  const int w = std::min(window, len);
  if (w < 1) return;

  // The smallest count c with c / w > fraction, found with that very comparison; w + 1 when none.
  int minCount = 0;
  while (minCount <= w && !(static_cast<double>(minCount) / w > fraction)) ++minCount;

  THistogram hist(minCount);
  for (int i = 0; i < w; ++i) hist.Add(values[static_cast<size_t>(i)]);
  size_t k = static_cast<size_t>(w / blockSize);
  hist.Levels(lower[k], upper[k]);
  std::fill(lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(k), lower[k]);
  std::fill(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(k), upper[k]);

  int pos = w;
  while (pos < len) {
    for (int s = 0; s < blockSize && pos < len; ++s, ++pos) {
      hist.Add(values[static_cast<size_t>(pos)]);
      hist.Remove(values[static_cast<size_t>(pos - w)]);
    }
    if (pos >= len || k + 1 >= entries) break;
    ++k;
    hist.Levels(lower[k], upper[k]);
  }
  std::fill(lower.begin() + static_cast<std::ptrdiff_t>(k) + 1, lower.end(), lower[k]);
  std::fill(upper.begin() + static_cast<std::ptrdiff_t>(k) + 1, upper.end(), upper[k]);
}

}  // namespace kv
