#include "uLeadStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kv::strokes {

namespace {

constexpr int kScanMargin = 50;  // samples left out at either end
constexpr int kRefractory = 20;  // 40 ms after a beat
constexpr int kPeakWalk = 20;    // how far the exact position may walk downhill
constexpr int kPeakLeft = 7;     // the minimum search covers at least x-7..x+5
constexpr int kPeakRight = 5;
// The second look for beats the band missed: a ventricular (or aberrant, fused) beat is wider and
// less steep than the lead's usual complex, so its strokes may stay inside a band set by the
// steep usual beats. Between two beats, past the first one's T wave, the strokes beyond half of
// the band (the search-back level of the classic detectors) are looked at again; a complex found
// there is a beat when its swing is comparable with the usual beats'.
constexpr double kSecondBand = 0.5;
constexpr int kWideRunGap = 60;        // 120 ms: up- and downstroke of a wide complex
constexpr double kSecondSwing = 0.5;   // of the median swing of the beats found by the band
// ... and stands out of the lead's background: the median swing of its 100-ms stretches (mostly
// baseline, P and T waves, noise), so that a noisy lead adds no noise as beats.
constexpr double kStandOut = 3.0;
// The T wave ends within the QT interval, which shortens with the rate: QT = 0.43 s x sqrt(RR / 1 s)
// (Bazett's formula at the upper limit of a normal QTc), and not before 240 ms.
constexpr double kQtcSeconds = 0.43;
constexpr int kLeastQt = 120;  // 240 ms
constexpr int kSwingHalfWidth = 25;  // 50 ms either side of the beat

size_t Idx(int i) {
  return static_cast<size_t>(i);
}

// Band at position p; positions past the last entry use the last one.
int Band(const TIntV& band, int p, int blockSize) {
  return band[std::min(Idx(p / blockSize), band.size() - 1)];
}

}  // namespace

int SwingAt(const TSmintV& s, int x) {
  const int len = static_cast<int>(s.size());
  const int from = std::max(x - kSwingHalfWidth, 0);
  const int to = std::min(x + kSwingHalfWidth, len - 1);
  if (from > to) return 0;  // no sample within reach
  int lo = s[Idx(from)];
  int hi = lo;
  for (int t = from + 1; t <= to; ++t) {
    lo = std::min<int>(lo, s[Idx(t)]);
    hi = std::max<int>(hi, s[Idx(t)]);
  }
  return hi - lo;
}

int MedianOf(TIntV v) {
  const auto h = static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), v.begin() + h, v.end());
  return v[static_cast<size_t>(h)];
}

int ExactPosition(const TSmintV& s, int n, int x) {
  int j = x;
  while (j > x - kPeakWalk && j > 0 && s[Idx(j - 1)] < s[Idx(j)]) --j;
  int k = x;
  while (k < x + kPeakWalk && k + 1 < n && s[Idx(k + 1)] < s[Idx(k)]) ++k;
  j = std::max(std::min(j, x - kPeakLeft), 0);
  k = std::min(std::max(k, x + kPeakRight), n - 1);
  int best = j;
  for (int t = j; t <= k; ++t)
    if (s[Idx(t)] <= s[Idx(best)]) best = t;
  return best;
}

TIntV PairStrokes(const TSmintV& d, int n, const TBand& band, int runGap) {
  auto lo = [&](int p) { return Band(*band.Lower, p, band.BlockSize); };
  auto up = [&](int p) { return Band(*band.Upper, p, band.BlockSize); };
  TIntV found;
  const int end = n - 1 - kScanMargin;
  int fall = 0;  // steepest fall of the current run (an upstroke on the screen); 0 = none
  int rise = 0;  // steepest rise (a downstroke on the screen)
  int p = kScanMargin;
  const int bs = band.BlockSize;
  for (;;) {
    // Most samples lie inside the band: skipped block by block, with the block's levels.
    while (p < end) {
      const int l = lo(p);
      const int u = up(p);
      const int blockEnd = std::min((p / bs + 1) * bs, end);
      while (p < blockEnd && l < d[Idx(p)] && d[Idx(p)] < u) ++p;
      if (p < blockEnd) break;
    }
    if (p >= end) break;
    if ((rise > 0 && p - rise > runGap) || (fall > 0 && p - fall > runGap)) {
      fall = 0;
      rise = 0;
    }
    if (d[Idx(p)] <= lo(p)) {
      fall = p;
      for (; p < end && d[Idx(p)] <= lo(p); ++p)
        if (d[Idx(p)] <= d[Idx(fall)]) fall = p;
      if (p >= end) break;
    }
    if (d[Idx(p)] >= up(p)) {
      rise = p;
      for (; p < end && d[Idx(p)] >= up(p); ++p)
        if (d[Idx(p)] > d[Idx(rise)]) rise = p;
      if (p >= end) break;
    }
    if (fall > 0 && rise > 0) {
      found.push_back((fall + rise) / 2);
      fall = 0;
      rise = 0;
      p += kRefractory;
    }
  }
  return found;
}

int QtSamples(int rr) {
  const double qt = kQtcSeconds * std::sqrt(std::max(rr, 1) / static_cast<double>(kSamplesPerSecond));
  return std::max(kLeastQt, static_cast<int>(qt * kSamplesPerSecond));
}

void AddWideBeats(const TSmintV& s, const TSmintV& d, const TBand& band, TChSSRec& rec) {
  const size_t count = std::min(rec.RPos.size(), rec.RAmpl.size());
  if (count < 2) return;
  const int n = static_cast<int>(std::min(s.size(), d.size()));
  auto scaled = [](TIntV levels) {
    // Rounded half away from zero, as std::lround, without a library call per entry.
    for (auto& v : levels) v = static_cast<int>(v * kSecondBand + (v < 0 ? -0.5 : 0.5));
    return levels;
  };
  const TIntV upper = scaled(*band.Upper);
  const TIntV lower = scaled(*band.Lower);
  TIntV candidates = PairStrokes(d, n, {band.BlockSize, &upper, &lower}, kWideRunGap);
  if (candidates.empty()) return;
  for (auto& c : candidates) c = ExactPosition(s, n, c);
  std::sort(candidates.begin(), candidates.end());  // the walk to the peak may pass a neighbour

  TIntV swings(count);
  TIntV intervals(count - 1);
  for (size_t i = 0; i < count; ++i) {
    swings[i] = SwingAt(s, rec.RPos[i]);
    if (i > 0) intervals[i - 1] = rec.RPos[i] - rec.RPos[i - 1];
  }
  TIntV background;
  for (int x = kSwingHalfWidth; x + kSwingHalfWidth < n; x += 2 * kSwingHalfWidth) background.push_back(SwingAt(s, x));
  if (background.empty()) return;
  const double least = std::max(kSecondSwing * MedianOf(swings), kStandOut * MedianOf(background));
  const int ordinary = MedianOf(intervals);

  TIntV positions;
  TIntV amplitudes;
  size_t c = 0;
  for (size_t i = 0; i < count; ++i) {
    positions.push_back(rec.RPos[i]);
    amplitudes.push_back(rec.RAmpl[i]);
    const int next = i + 1 < count ? rec.RPos[i + 1] - kBeatRefractorySpan : n;
    int prev = rec.RPos[i];
    int rr = i > 0 ? rec.RPos[i] - rec.RPos[i - 1] : ordinary;
    for (;;) {
      const int from = prev + QtSamples(rr);
      while (c < candidates.size() && candidates[c] < from) ++c;
      int best = -1;
      int bestSwing = 0;
      for (size_t k = c; k < candidates.size() && candidates[k] < next; ++k) {
        const int swing = SwingAt(s, candidates[k]);
        if (swing >= least && swing > bestSwing) {
          best = candidates[k];
          bestSwing = swing;
        }
      }
      if (best < 0) break;
      positions.push_back(best);
      amplitudes.push_back(s[Idx(best)]);
      rr = best - prev;
      prev = best;
    }
  }
  rec.RPos = std::move(positions);
  rec.RAmpl = std::move(amplitudes);
  rec.Count = static_cast<int32_t>(rec.RPos.size());
}

}  // namespace kv::strokes
