#include "uFilters.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace kv {

namespace {

constexpr int16_t kSampleMin = std::numeric_limits<int16_t>::min();
constexpr int16_t kSampleMax = std::numeric_limits<int16_t>::max();

int16_t ClampToSample(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, kSampleMin, kSampleMax)); }

// A value already rounded to an integer, stored as a sample; values beyond the range are clamped.
int16_t StoreRounded(float r) {
  if (!(r >= static_cast<float>(kSampleMin))) return kSampleMin;  // also NaN
  if (r > static_cast<float>(kSampleMax)) return kSampleMax;
  return static_cast<int16_t>(r);
}

// ---------------------------------------------------------------------------------------------
// Running sums. A window sum of at most 65535 samples of 16 bits fits in 32 bits, and a 32-bit
// division is much cheaper per sample than a 64-bit one; wider windows take the 64-bit path.

template <typename TSum>
void RemoveLevel(TSmintV& values, int64_t w) {
  const int64_t len = static_cast<int64_t>(values.size());
  const auto div = static_cast<TSum>(w);
  // The running sum needs the original samples; the output is written in place.
  const TSmintV src(values);
  TSum sum = 0;
  for (int64_t i = 0; i < w; ++i) sum += src[i];
  TSum mean = sum / div;
  for (int64_t i = 0; i < w; ++i) values[i] = ClampToSample(int64_t{src[i]} - mean);
  for (int64_t j = w; j < len - w; ++j) {
    sum += src[j] - src[j - w];
    values[j] = ClampToSample(int64_t{src[j]} - sum / div);
  }
  mean = sum / div;
  for (int64_t i = len - w; i < len; ++i) values[i] = ClampToSample(int64_t{src[i]} - mean);
}

template <typename TSum>
void SmoothCentred(TSmintV& values, int64_t w, int64_t len) {
  const auto div = static_cast<TSum>(w);
  const int64_t h = w / 2;
  const TSmintV src(values.begin(), values.begin() + len);
  TSum sum = 0;
  for (int64_t i = 0; i < w; ++i) sum += src[i];
  // A mean of 16-bit samples stays in the 16-bit range.
  auto mean = static_cast<int16_t>(sum / div);
  for (int64_t i = 0; i <= h; ++i) values[i] = mean;
  for (int64_t l = w; l < len; ++l) {
    sum += src[l] - src[l - w];
    values[l - h] = static_cast<int16_t>(sum / div);
  }
  mean = static_cast<int16_t>(sum / div);
  for (int64_t i = len - h; i < len; ++i) values[i] = mean;
}

constexpr int64_t kMaxNarrowWindow = 65535;

// The centred moving average of the recordings' filter: as SmoothCentred inside, and towards the
// ends a window shrunk symmetrically around the sample (the first and the last sample stay as
// they are), so that a block's edges keep their own shape instead of a flat level.
void SmoothShrinkingEdges(TSmintV& values, int64_t w) {
  const int64_t len = static_cast<int64_t>(values.size());
  if (w < 2 || len < w) return;
  const int64_t before = w - 1 - w / 2;  // the full window of sample i is i - before .. i + w / 2
  const TSmintV src(values);
  auto symmetric = [&](int64_t i, int64_t r) {
    int64_t sum = 0;
    for (int64_t k = i - r; k <= i + r; ++k) sum += src[static_cast<size_t>(k)];
    return static_cast<int16_t>(sum / (2 * r + 1));
  };
  const int64_t firstFull = before, lastFull = len - 1 - w / 2;
  for (int64_t i = 0; i < std::min(firstFull, len); ++i) values[static_cast<size_t>(i)] = symmetric(i, std::min(i, len - 1 - i));
  for (int64_t i = std::max(lastFull + 1, firstFull); i < len; ++i)
    values[static_cast<size_t>(i)] = symmetric(i, std::min(i, len - 1 - i));
  if (firstFull > lastFull) return;
  int64_t sum = 0;
  for (int64_t k = 0; k < w; ++k) sum += src[static_cast<size_t>(k)];
  values[static_cast<size_t>(firstFull)] = static_cast<int16_t>(sum / w);
  for (int64_t i = firstFull + 1; i <= lastFull; ++i) {
    sum += src[static_cast<size_t>(i + w / 2)] - src[static_cast<size_t>(i - before - 1)];
    values[static_cast<size_t>(i)] = static_cast<int16_t>(sum / w);
  }
}

// Index of the whole-sample symmetric extension of 0..len-1 (..., 2, 1, 0, 1, 2, ..., len-1,
// len-2, ...).
int64_t Reflect(int64_t i, int64_t len) {
  if (len == 1) return 0;
  const int64_t period = 2 * (len - 1);
  i %= period;
  if (i < 0) i += period;
  return i < len ? i : period - i;
}


// The extension kept on each side of a block in the spectral pass.
constexpr int64_t kMinExtension = 256;  // half a second

// The slope of the baseline at one end of a block (counts per sample, along the direction away
// from the block's inside): the difference of the medians of the two half-seconds nearest the
// end, which waves within them barely move; 0 for a block shorter than two of them.
float EdgeSlope(const int16_t* x, int64_t len, bool atStart) {
  constexpr int64_t kHalf = 250;
  if (len < 2 * kHalf) return 0.0f;
  auto median = [&](int64_t from) {
    TSmintV part(x + from, x + from + kHalf);
    std::nth_element(part.begin(), part.begin() + kHalf / 2, part.end());
    return static_cast<float>(part[kHalf / 2]);
  };
  const float outer = median(atStart ? 0 : len - kHalf), inner = median(atStart ? kHalf : len - 2 * kHalf);
  return (outer - inner) / static_cast<float>(kHalf);
}

// Sample i (any integer) of the block x of len samples as the spectral pass sees it: the block,
// and beyond its ends its mirror image (x[-k] = x[k]) tilted by the baseline's slope at that end,
// so that both the waves around the end and a drifting baseline go on without a step or a bend.
// The tilt levels off within half a second (kBend), so that far from the block the extension
// does not run away.
class TExtendedBlock {
 public:
  TExtendedBlock(const int16_t* x, int64_t len)
      : FX(x), FLen(len), FStartSlope(EdgeSlope(x, len, true)), FEndSlope(EdgeSlope(x, len, false)) {}
  float operator()(int64_t i) const {
    if (i >= 0 && i < FLen) return FX[i];
    const float mirror = FX[Reflect(i, FLen)];
    const int64_t k = i < 0 ? -i : i - (FLen - 1);
    const float tilt = 2.0f * kBend * (1.0f - std::exp(-static_cast<float>(k) / kBend));
    return mirror + (i < 0 ? FStartSlope : FEndSlope) * tilt;
  }

 private:
  static constexpr float kBend = 250.0f;
  const int16_t* FX;
  int64_t FLen;
  float FStartSlope, FEndSlope;
};

// ---------------------------------------------------------------------------------------------
// Transform plans and buffers

struct TFftwFree {
  void operator()(fftwf_complex* p) const { fftwf_free(p); }
};
using TFftwBuffer = std::unique_ptr<fftwf_complex, TFftwFree>;

// fftwf_alloc_complex gives every buffer the alignment the plans were made for.
TFftwBuffer AllocBuffer(int n) {
  TFftwBuffer buf(fftwf_alloc_complex(static_cast<size_t>(n)));
  if (!buf) throw std::bad_alloc();
  return buf;
}

// Complex-to-complex plans, one per size and direction, made once and kept for the whole run.
// The FFTW planner is not reentrant, so finding or making a plan is serialised; executing a plan
// on new arrays (fftwf_execute_dft) is safe from several threads at once and runs outside the lock.
class TDftPlans {
 public:
  TDftPlans() = default;
  TDftPlans(const TDftPlans&) = delete;
  TDftPlans& operator=(const TDftPlans&) = delete;
  ~TDftPlans() {
    for (auto& entry : FPlans) fftwf_destroy_plan(entry.second);
  }

  fftwf_plan Get(int n, int sign) {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto key = std::make_pair(n, sign);
    if (auto it = FPlans.find(key); it != FPlans.end()) return it->second;
    // Out-of-place plan on scratch arrays aligned as the per-call buffers are.
    // FFTW_ESTIMATE does not touch the arrays while planning.
    TFftwBuffer in = AllocBuffer(n);
    TFftwBuffer out = AllocBuffer(n);
    fftwf_plan plan = fftwf_plan_dft_1d(n, in.get(), out.get(), sign, FFTW_ESTIMATE);
    if (plan == nullptr) throw std::runtime_error("FFTW could not plan a transform");
    FPlans.emplace(key, plan);
    return plan;
  }

 private:
  std::mutex FLock;
  std::map<std::pair<int, int>, fftwf_plan> FPlans;
};

fftwf_plan DftPlan(int n, int sign) {
  static TDftPlans plans;
  return plans.Get(n, sign);
}

// DFT of (re, im) in place, both of length n; no scaling.
void RunDft(TSingleV& re, TSingleV& im, int n, int sign) {
  fftwf_plan plan = DftPlan(n, sign);
  TFftwBuffer in = AllocBuffer(n);
  TFftwBuffer out = AllocBuffer(n);
  fftwf_complex* x = in.get();
  const float* r = re.data();
  const float* i = im.data();
  for (int k = 0; k < n; ++k) {
    x[k][0] = r[k];
    x[k][1] = i[k];
  }
  fftwf_execute_dft(plan, x, out.get());
  const fftwf_complex* y = out.get();
  float* rOut = re.data();
  float* iOut = im.data();
  for (int k = 0; k < n; ++k) {
    rOut[k] = y[k][0];
    iOut[k] = y[k][1];
  }
}

// Length of a transform of (re, im), or 0 when there is nothing to transform.
int DftLength(const TSingleV& re, const TSingleV& im) {
  if (re.empty() || re.size() != im.size()) return 0;
  if (re.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(re.size());
}

// ---------------------------------------------------------------------------------------------
// Bin selection

struct TBinRange {
  int first = 0;
  int last = -1;  // empty when last < first
};

// Bins lo..hi (rounded bin numbers) cut to 0..n-1; empty when hi < lo or a bound is not a number.
TBinRange CutBins(float lo, float hi, int n) {
  if (!(hi >= lo)) return {};
  TBinRange r;
  r.first = lo <= 0.0f ? 0 : static_cast<int>(std::min(lo, static_cast<float>(n)));
  r.last = hi >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(std::max(hi, -1.0f));
  return r;
}

// The low band and the mains band that opts selects in a spectrum of n bins.
std::pair<TBinRange, TBinRange> SelectedBins(int n, const TFilterOpts& opts) {
  // Bins per hertz, in single precision: bin k stands for k * 500 / N Hz.
  const float k = static_cast<float>(n) / kFilterSampleRate;
  TBinRange low;
  TBinRange mains;
  if (opts.UseLF) {
    const float hi = std::nearbyint(opts.LFCutoff * k);
    if (hi >= 0.0f) low = CutBins(0.0f, hi, n);
  }
  if (opts.UseMains) {
    const auto freq = static_cast<float>(opts.MainsFreq);
    mains = CutBins(std::nearbyint((freq - opts.MainsDif) * k), std::nearbyint((freq + opts.MainsDif) * k), n);
  }
  return {low, mains};
}

// Calls zero(k) for every selected bin and its mirror n-k (bin 0 is its own mirror).
template <typename TZero>
void ForSelectedBins(int n, const TFilterOpts& opts, TZero zero) {
  const auto [low, mains] = SelectedBins(n, opts);
  for (const TBinRange& r : {low, mains})
    for (int k = r.first; k <= r.last; ++k) {
      zero(k);
      zero(k == 0 ? 0 : n - k);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void DeletePermanentLevel(TSmintV& values, int window) {
  const int64_t w = window;
  if (w < 1 || static_cast<int64_t>(values.size()) < w) return;
  if (w <= kMaxNarrowWindow)
    RemoveLevel<int32_t>(values, w);
  else
    RemoveLevel<int64_t>(values, w);
}

void MakeSoftGraphic(TSmintV& values, int window, int lastIndex) {
  const int64_t size = static_cast<int64_t>(values.size());
  const int64_t last = lastIndex == 0 ? size - 1 : std::min<int64_t>(lastIndex, size - 1);
  const int64_t len = last + 1;
  const int64_t w = window;
  if (w < 2 || len < w) return;
  if (w <= kMaxNarrowWindow)
    SmoothCentred<int32_t>(values, w, len);
  else
    SmoothCentred<int64_t>(values, w, len);
}

void FastFurieTransformation(TSingleV& re, TSingleV& im) {
  const int n = DftLength(re, im);
  if (n == 0) return;
  RunDft(re, im, n, FFTW_FORWARD);
}

void InvertFurieTransformation(TSingleV& re, TSingleV& im) {
  const int n = DftLength(re, im);
  if (n == 0) return;
  RunDft(re, im, n, FFTW_BACKWARD);
  const auto scale = static_cast<float>(n);
  for (size_t i = 0; i < re.size(); ++i) {
    re[i] = std::nearbyint(re[i] / scale);
    im[i] = std::nearbyint(im[i] / scale);
  }
}

void SpectrumTransformation(TSingleV& re, TSingleV& im, const TFilterOpts& opts) {
  const int n = DftLength(re, im);
  if (n == 0) return;
  ForSelectedBins(n, opts, [&](int k) {
    re[static_cast<size_t>(k)] = 0.0f;
    im[static_cast<size_t>(k)] = 0.0f;
  });
}

void TransrormationOfArr(TSmintV& values, const TFilterOpts& opts) {
  if (!opts.UseFilter) return;
  const size_t len = values.size();
  constexpr size_t kMaxLength = size_t{1} << 30;  // the padded length must fit in an int
  if ((opts.UseLF || opts.UseMains) && len > 0 && len <= kMaxLength) {
    // The same steps as FastFurieTransformation, SpectrumTransformation and
    // InvertFurieTransformation, done on the transform's own buffers; only the real part of the
    // inverse is kept. The transform joins the block's ends circularly: the block is extended on
    // both sides by its mirror image (x[-k] = x[k]) tilted by the baseline's slope (TExtendedBlock),
    // at least half a second long, so that the signal goes on without a step at the block's own
    // ends and the joint lies that far from them.
    // Padded with zeros instead, a block that begins or ends away from 0 (an offset, a drifting
    // baseline, a wave cut at the edge) steps there, and the cut-off of the low band rings from
    // that step through the block's first and last second. (The mirror keeps the level around the
    // ends; a point reflection, 2 x[0] - x[k], would continue a drift's slope too, but shifts the
    // level of the extension by twice a wave that the block begins or ends in.)
    int n = 1;
    while (static_cast<size_t>(n) < len) n *= 2;
    while (static_cast<int64_t>(n) - static_cast<int64_t>(len) < 2 * kMinExtension) n *= 2;
    const int64_t margin = (static_cast<int64_t>(n) - static_cast<int64_t>(len)) / 2;
    const fftwf_plan forward = DftPlan(n, FFTW_FORWARD);
    const fftwf_plan backward = DftPlan(n, FFTW_BACKWARD);
    TFftwBuffer signal = AllocBuffer(n);
    TFftwBuffer spectrum = AllocBuffer(n);
    fftwf_complex* x = signal.get();
    fftwf_complex* s = spectrum.get();
    const TExtendedBlock extended(values.data(), static_cast<int64_t>(len));
    for (int j = 0; j < n; ++j) {
      x[j][0] = extended(j - margin);
      x[j][1] = 0.0f;
    }
    fftwf_execute_dft(forward, x, s);
    ForSelectedBins(n, opts, [s](int k) { s[k][0] = s[k][1] = 0.0f; });
    fftwf_execute_dft(backward, s, x);
    const auto scale = static_cast<float>(n);
    int16_t* out = values.data();
    for (size_t i = 0; i < len; ++i) out[i] = StoreRounded(std::nearbyint(x[static_cast<int64_t>(i) + margin][0] / scale));
  }
  if (opts.UseSmoothing) SmoothShrinkingEdges(values, opts.SmoothWindow);
}

}  // namespace kv
