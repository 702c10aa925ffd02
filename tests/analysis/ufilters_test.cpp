// ECG filters: band suppression in the frequency domain, smoothing and level removal.
#include "uFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

TSmintV RandomSamples(size_t n, unsigned seed, int amplitude = 2000) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  TSmintV v(n);
  for (auto& x : v) x = static_cast<int16_t>(dist(gen));
  return v;
}

// A sine that completes `cycles` periods over n samples: it sits exactly in bin `cycles`.
TSmintV Sine(size_t n, int cycles, double amplitude) {
  TSmintV v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<int16_t>(std::lround(
        amplitude * std::sin(2.0 * std::numbers::pi * cycles * static_cast<double>(i) / static_cast<double>(n))));
  return v;
}

int MaxAbsDiff(const TSmintV& a, const TSmintV& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// The smoothing of the recordings' filter: the centred window of MakeSoftGraphic inside, and near
// the ends the window shrunk symmetrically around the sample.
TSmintV SmoothedShrinkingEdges(const TSmintV& in, int w) {
  TSmintV out = in;
  if (w < 2 || in.size() < static_cast<size_t>(w)) return out;
  MakeSoftGraphic(out, w, 0);
  const int len = static_cast<int>(in.size()), before = w - 1 - w / 2;
  for (int i = 0; i < len; ++i) {
    if (i >= before && i < len - w / 2) continue;
    const int r = std::min(i, len - 1 - i);
    int sum = 0;
    for (int k = i - r; k <= i + r; ++k) sum += in[static_cast<size_t>(k)];
    out[static_cast<size_t>(i)] = static_cast<int16_t>(sum / (2 * r + 1));
  }
  return out;
}

// The transform's length for a block of len samples and the block's start in it.
std::pair<size_t, size_t> ExtendedLength(size_t len) {
  size_t n = 1;
  while (n < len) n *= 2;
  while (n - len < 512) n *= 2;
  return {n, (n - len) / 2};
}

TFilterOpts BandsOnly(bool lf, bool mains) {
  TFilterOpts o;
  o.UseLF = lf;
  o.UseMains = mains;
  o.UseSmoothing = false;
  return o;
}

// ---------------------------------------------------------------------------------------------
// TransrormationOfArr

TEST(TransrormationOfArrTest, MasterSwitchOffLeavesEveryBlockUntouched) {
  TFilterOpts lfHuge;
  lfHuge.LFCutoff = 1e9f;
  const std::vector<TFilterOpts> optionSets = {TFilterOpts{}, BandsOnly(true, true), lfHuge};
  for (size_t len : {size_t{0}, size_t{7}, size_t{2000}, size_t{2048}}) {
    for (TFilterOpts opts : optionSets) {
      opts.UseFilter = false;
      const TSmintV in = RandomSamples(len, 11);
      TSmintV out = in;
      TransrormationOfArr(out, opts);
      EXPECT_EQ(out, in) << "length " << len;
    }
  }
}

TEST(TransrormationOfArrTest, WithoutBandFiltersOnlySmoothingRuns) {
  struct Case {
    size_t len;
    bool smoothing;
    int window;
  };
  const Case cases[] = {{2000, true, 12}, {333, true, 5}, {2000, false, 12}, {0, true, 12}, {5, true, 12}};
  for (const auto& c : cases) {
    // A large offset and a slow drift that the low band would remove had a transform been made.
    TSmintV in = RandomSamples(c.len, 5, 300);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(in[i] + 5000 + static_cast<int>(i));
    TFilterOpts opts;
    opts.UseLF = false;
    opts.UseMains = false;
    opts.UseSmoothing = c.smoothing;
    opts.SmoothWindow = c.window;
    const TSmintV expected = c.smoothing ? SmoothedShrinkingEdges(in, c.window) : in;
    TSmintV out = in;
    TransrormationOfArr(out, opts);
    EXPECT_EQ(out, expected) << "length " << c.len << " smoothing " << c.smoothing;
  }
}

TEST(TransrormationOfArrTest, AConstantBlockLosesItsLevelWhateverItsLength) {
  // The extension continues the level, so the constant sits in the DC bin alone and its removal
  // leaves exact zeros; padded with zeros, a block would keep a step at its ends.
  for (size_t len : {size_t{1}, size_t{2}, size_t{16}, size_t{1024}, size_t{2000}, size_t{2048}, size_t{7500}}) {
    TSmintV v(len, 1234);
    TransrormationOfArr(v, BandsOnly(true, false));
    EXPECT_EQ(v, TSmintV(len, 0)) << "length " << len;
  }
}

// A block cut from a longer recording is filtered as the recording is around it: a block that
// begins on an offset, inside a drifting baseline or inside a wave shows no transient at its
// edges (the ST level of a snapshot must not depend on where its fragment was cut).
TEST(TransrormationOfArrTest, ABlockCutFromARecordingHasNoTransientAtItsEdges) {
  // Beats of 1.5 mV every 0.8 s with a T wave, on an offset of 4 mV and a 0.2 Hz drift of 1 mV.
  const size_t total = 30000;
  TSmintV rec(total);
  for (size_t i = 0; i < total; ++i) {
    const double t = static_cast<double>(i) / 500.0, ph = std::fmod(t, 0.8);
    const double ecg = -300.0 * std::exp(-0.5 * std::pow((ph - 0.2) / 0.01, 2)) -
                       60.0 * std::exp(-0.5 * std::pow((ph - 0.45) / 0.05, 2));
    rec[i] = static_cast<int16_t>(std::lround(800.0 + 200.0 * std::sin(2 * std::numbers::pi * 0.2 * t) + ecg));
  }
  TFilterOpts opts;  // the defaults: 0.8 Hz, mains, smoothing over 12 samples
  TSmintV whole = rec;
  TransrormationOfArr(whole, opts);
  for (const size_t from : {size_t{10000}, size_t{10100}, size_t{12345}}) {  // on the isoline, inside R, inside T
    TSmintV block(rec.begin() + static_cast<std::ptrdiff_t>(from), rec.begin() + static_cast<std::ptrdiff_t>(from) + 7500);
    TransrormationOfArr(block, opts);
    // The smoothing cannot know the samples before a block: its first and last 6 samples differ.
    int inside = 0, edges = 0;
    for (size_t i = 6; i + 6 < block.size(); ++i) {
      const int d = std::abs(block[i] - whole[from + i]);
      int& worst = i < 250 || i + 250 > block.size() ? edges : inside;
      worst = std::max(worst, d);
    }
    EXPECT_LE(inside, 10) << "from " << from;  // 0.05 mV beyond the first and the last half second
    EXPECT_LE(edges, 40) << "from " << from;   // 0.2 mV within them
  }
}

TEST(TransrormationOfArrTest, BandsRemoveTheirSinesAndPassOthers) {
  struct Case {
    std::string name;
    int bin;  // of 2048 (at 500 samples per second)
    TFilterOpts opts;
    bool removed;
  };
  const Case cases[] = {
      {"mains sine 50.05 Hz, mains band", 205, BandsOnly(false, true), true},
      {"mains sine 50.05 Hz, all bands", 205, BandsOnly(true, true), true},
      {"mains sine 50.05 Hz, mains off", 205, BandsOnly(true, false), false},
      {"36.6 Hz sine, all bands", 150, BandsOnly(true, true), false},
      {"0.49 Hz drift, low band", 2, BandsOnly(true, false), true},
      {"0.49 Hz drift, mains band only", 2, BandsOnly(false, true), false},
      {"1.46 Hz wave, low band", 6, BandsOnly(true, false), false},
  };
  // A 16-s block judged over its middle 8 s within 4 % of the sine's 15 mV: a block's ends cut a
  // sine, and the extension's bend there spreads through the bands' sharp responses for a while.
  const auto middle = [](const TSmintV& v) { return TSmintV(v.begin() + 2048, v.end() - 2048); };
  for (const auto& c : cases) {
    const TSmintV in = Sine(8192, 4 * c.bin, 3000.0);
    TSmintV out = in;
    TransrormationOfArr(out, c.opts);
    if (c.removed)
      EXPECT_LE(MaxAbsDiff(middle(out), TSmintV(4096, 0)), 120) << c.name;
    else
      EXPECT_LE(MaxAbsDiff(middle(out), middle(in)), 120) << c.name;
  }
}

TEST(TransrormationOfArrTest, IsForwardSpectrumInverseOnTheExtendedBlockThenSmoothing) {
  TFilterOpts lfOnly = BandsOnly(true, false);
  lfOnly.LFCutoff = 3.0f;
  TFilterOpts mainsSmoothed;
  mainsSmoothed.UseLF = false;
  mainsSmoothed.SmoothWindow = 5;
  const TFilterOpts optionSets[] = {TFilterOpts{}, lfOnly, mainsSmoothed};
  for (size_t len : {size_t{2000}, size_t{2048}, size_t{777}}) {
    for (const TFilterOpts& opts : optionSets) {
      const TSmintV in = RandomSamples(len, static_cast<unsigned>(len));
      const auto [n, at] = ExtendedLength(len);
      TSingleV re(n, 0.0f);
      TSingleV im(n, 0.0f);
      // The block and, around it, its mirror images about the end samples, tilted by the slope of
      // the medians of the two half-seconds at that end (levelling off within half a second).
      const auto median = [&](size_t from) {
        TSmintV part(in.begin() + static_cast<std::ptrdiff_t>(from), in.begin() + static_cast<std::ptrdiff_t>(from) + 250);
        std::nth_element(part.begin(), part.begin() + 125, part.end());
        return static_cast<float>(part[125]);
      };
      const float startSlope = (median(0) - median(250)) / 250, endSlope = (median(len - 250) - median(len - 500)) / 250;
      const auto extended = [&](std::ptrdiff_t i) -> float {
        const auto last = static_cast<std::ptrdiff_t>(len) - 1;
        const auto tilt = [](std::ptrdiff_t k) { return 500.0f * (1.0f - std::exp(-static_cast<float>(k) / 250.0f)); };
        if (i < 0) return in[static_cast<size_t>(std::min(-i, last))] + startSlope * tilt(-i);
        if (i > last) return in[static_cast<size_t>(std::max(2 * last - i, std::ptrdiff_t{0}))] + endSlope * tilt(i - last);
        return in[static_cast<size_t>(i)];
      };
      for (size_t j = 0; j < n; ++j) re[j] = extended(static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(at));
      FastFurieTransformation(re, im);
      SpectrumTransformation(re, im, opts);
      InvertFurieTransformation(re, im);
      TSmintV expected(len);
      for (size_t i = 0; i < len; ++i) expected[i] = static_cast<int16_t>(re[at + i]);
      if (opts.UseSmoothing) expected = SmoothedShrinkingEdges(expected, opts.SmoothWindow);

      TSmintV out = in;
      TransrormationOfArr(out, opts);
      EXPECT_EQ(out, expected) << "length " << len << " window " << opts.SmoothWindow;
    }
  }
}

TEST(TransrormationOfArrTest, ResultBeyondSixteenBitsIsClamped) {
  // One full-scale spike on a full-scale negative level: removing the level (the DC bin only)
  // lifts the spike to about 32767 + 32768 and every other sample by the same amount.
  TSmintV v(128, -32768);
  v[64] = 32767;
  TFilterOpts opts = BandsOnly(true, false);
  opts.LFCutoff = 0.0f;
  TransrormationOfArr(v, opts);
  EXPECT_EQ(v[64], 32767);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 64) {
      EXPECT_NEAR(v[i], v[0], 1) << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// SpectrumTransformation

TEST(SpectrumTransformationTest, ZeroesTheSelectedBinsAndTheirMirrors) {
  struct Case {
    std::string name;
    size_t n;
    TFilterOpts opts;
    std::set<size_t> zeroed;
  };
  auto range = [](size_t n, std::initializer_list<std::pair<size_t, size_t>> bands) {
    std::set<size_t> s;
    for (auto [lo, hi] : bands)
      for (size_t k = lo; k <= hi; ++k) {
        s.insert(k);
        s.insert(k == 0 ? 0 : n - k);
      }
    return s;
  };
  TFilterOpts lfNeg = BandsOnly(true, false);
  lfNeg.LFCutoff = -1.0f;
  TFilterOpts lfSmallNeg = BandsOnly(true, false);
  lfSmallNeg.LFCutoff = -0.1f;  // rounds to bin 0, which is not negative
  TFilterOpts mainsInverted = BandsOnly(false, true);
  mainsInverted.MainsDif = -2.0f;  // lo = 213, hi = 197
  TFilterOpts mainsOneBin = BandsOnly(false, true);
  mainsOneBin.MainsDif = 0.0f;  // 50 Hz = bin 204.8 -> 205
  TFilterOpts lfHalf = BandsOnly(true, false);
  lfHalf.LFCutoff = 2.5f;  // N = 500: bin 2.5 rounds to 2 (halves to even)
  TFilterOpts lfHuge = BandsOnly(true, false);
  lfHuge.LFCutoff = 1e9f;
  TFilterOpts mainsFromBelowZero = BandsOnly(false, true);
  mainsFromBelowZero.MainsFreq = 0;
  mainsFromBelowZero.MainsDif = 5.0f;  // bins -20..20: the part below 0 is skipped
  std::set<size_t> all;
  for (size_t k = 0; k < 16; ++k) all.insert(k);

  const Case cases[] = {
      {"defaults", 2048, BandsOnly(true, true), range(2048, {{0, 3}, {201, 209}})},
      {"low band", 2048, BandsOnly(true, false), range(2048, {{0, 3}})},
      {"mains band", 2048, BandsOnly(false, true), range(2048, {{201, 209}})},
      {"both off", 2048, BandsOnly(false, false), {}},
      {"negative cutoff", 2048, lfNeg, {}},
      {"cutoff rounding to bin 0", 2048, lfSmallNeg, {0}},
      {"mains hi below lo", 2048, mainsInverted, {}},
      {"mains single bin", 2048, mainsOneBin, range(2048, {{205, 205}})},
      {"half bin rounds to even", 500, lfHalf, range(500, {{0, 2}})},
      {"cutoff beyond the spectrum", 16, lfHuge, all},
      {"mains band below bin 0", 2048, mainsFromBelowZero, range(2048, {{0, 20}})},
  };
  for (const auto& c : cases) {
    TSingleV re(c.n, 1.0f);
    TSingleV im(c.n, 1.0f);
    SpectrumTransformation(re, im, c.opts);
    std::set<size_t> zeroRe;
    std::set<size_t> zeroIm;
    for (size_t k = 0; k < c.n; ++k) {
      if (re[k] == 0.0f) zeroRe.insert(k);
      if (im[k] == 0.0f) zeroIm.insert(k);
    }
    EXPECT_EQ(zeroRe, c.zeroed) << c.name;
    EXPECT_EQ(zeroIm, c.zeroed) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Forward and inverse transforms

TEST(FurieTransformationTest, ForwardMatchesDirectDftAndInverseRestoresSamples) {
  for (size_t n : {size_t{1}, size_t{16}, size_t{2048}, size_t{12}}) {
    const TSmintV xr = RandomSamples(n, static_cast<unsigned>(n));
    const TSmintV xi = RandomSamples(n, static_cast<unsigned>(n) + 1);
    TSingleV re(xr.begin(), xr.end());
    TSingleV im(xi.begin(), xi.end());
    FastFurieTransformation(re, im);

    double sumAbs = 0.0;
    for (size_t i = 0; i < n; ++i) sumAbs += std::abs(xr[i]) + std::abs(xi[i]);
    const double tolerance = 1e-5 * sumAbs + 1e-3;
    std::vector<double> cosT(n);
    std::vector<double> sinT(n);
    for (size_t m = 0; m < n; ++m) {
      const double a = -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
      cosT[m] = std::cos(a);
      sinT[m] = std::sin(a);
    }
    double worst = 0.0;
    for (size_t k = 0; k < n; ++k) {
      double sr = 0.0;
      double si = 0.0;
      for (size_t t = 0; t < n; ++t) {
        const size_t m = (k * t) % n;
        sr += xr[t] * cosT[m] - xi[t] * sinT[m];
        si += xr[t] * sinT[m] + xi[t] * cosT[m];
      }
      worst = std::max({worst, std::abs(sr - re[k]), std::abs(si - im[k])});
    }
    EXPECT_LE(worst, tolerance) << "N = " << n;

    InvertFurieTransformation(re, im);
    EXPECT_EQ(re, TSingleV(xr.begin(), xr.end())) << "N = " << n;
    EXPECT_EQ(im, TSingleV(xi.begin(), xi.end())) << "N = " << n;
  }
}

TEST(FurieTransformationTest, InverseRoundsHalvesToEven) {
  // A spectrum holding only the DC bin c gives c/N in every sample, real and imaginary.
  struct Case {
    float dc;
    float expected;
  };
  const Case cases[] = {{10.0f, 2.0f}, {14.0f, 4.0f}, {-10.0f, -2.0f}, {-14.0f, -4.0f}, {11.0f, 3.0f}};
  for (const auto& c : cases) {
    TSingleV re = {c.dc, 0.0f, 0.0f, 0.0f};
    TSingleV im = re;
    InvertFurieTransformation(re, im);
    EXPECT_EQ(re, TSingleV(4, c.expected)) << c.dc;
    EXPECT_EQ(im, TSingleV(4, c.expected)) << c.dc;
  }
}

TEST(FurieTransformationTest, EmptyOrMismatchedArraysAreLeftAsTheyAre) {
  const TSingleV three{1.0f, 2.0f, 3.0f};
  const TSingleV two{4.0f, 5.0f};
  using Fn = void (*)(TSingleV&, TSingleV&);
  const Fn transforms[] = {
      FastFurieTransformation, InvertFurieTransformation,
      [](TSingleV& r, TSingleV& i) { SpectrumTransformation(r, i, TFilterOpts{}); }};
  for (Fn fn : transforms) {
    TSingleV re = three;
    TSingleV im = two;
    fn(re, im);
    EXPECT_EQ(re, three);
    EXPECT_EQ(im, two);
    TSingleV emptyRe;
    TSingleV emptyIm;
    fn(emptyRe, emptyIm);
    EXPECT_TRUE(emptyRe.empty() && emptyIm.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// MakeSoftGraphic and DeletePermanentLevel

TEST(MakeSoftGraphicTest, CentredMeanWithEdgeMeans) {
  const TSmintV ramp10 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  TSmintV ramp20(20);
  for (size_t i = 0; i < ramp20.size(); ++i) ramp20[i] = static_cast<int16_t>(12 * i);
  // W = 12 on 0, 12, 24, ...: first window mean 66 on samples 0..5, then the window ending at
  // l written at l - 6 (12l - 66, from sample 6 = 78), the last window mean 162 on samples 14..19.
  TSmintV ramp20Smoothed = {66, 66, 66, 66, 66, 66};
  for (int l = 12; l < 20; ++l) ramp20Smoothed.push_back(static_cast<int16_t>(12 * l - 66));
  ramp20Smoothed.insert(ramp20Smoothed.end(), 6, 162);
  TSmintV negative(12, 0);
  negative[0] = -25;

  struct Case {
    std::string name;
    TSmintV in;
    int window;
    int lastIndex;
    TSmintV expected;
  };
  const Case cases[] = {
      {"W = 5", ramp10, 5, 0, {30, 30, 30, 40, 50, 60, 70, 80, 80, 80}},
      {"W = 12 edges", ramp20, 12, 0, ramp20Smoothed},
      {"last index 6", ramp10, 5, 6, {30, 30, 30, 40, 50, 50, 50, 80, 90, 100}},
      {"last index beyond the end", ramp10, 5, 100, {30, 30, 30, 40, 50, 60, 70, 80, 80, 80}},
      {"sum -25 over 12 truncates to -2", negative, 12, 0, TSmintV(12, -2)},
      {"W = 1", ramp10, 1, 0, ramp10},
      {"W = 0", ramp10, 0, 0, ramp10},
      {"fewer samples than W", ramp10, 11, 0, ramp10},
      {"last index leaves fewer than W", ramp10, 5, 3, ramp10},
      {"empty", {}, 5, 0, {}},
      {"full scale", TSmintV(8, 32767), 4, 0, TSmintV(8, 32767)},
  };
  for (const auto& c : cases) {
    TSmintV v = c.in;
    MakeSoftGraphic(v, c.window, c.lastIndex);
    EXPECT_EQ(v, c.expected) << c.name;
  }
}

TEST(DeletePermanentLevelTest, SubtractsTrailingWindowMean) {
  TSmintV negative(12, 0);
  negative[0] = -25;
  TSmintV negativeOut(12, 2);
  negativeOut[0] = -23;

  struct Case {
    std::string name;
    TSmintV in;
    int window;
    TSmintV expected;
  };
  const Case cases[] = {
      // First window mean 6 on 0..2, sample 3 minus mean(6, 9, 12), the last mean 9 on 4..6.
      {"W = 3", {3, 6, 9, 12, 15, 18, 21}, 3, {-3, 0, 3, 3, 6, 9, 12}},
      {"constant, long", TSmintV(500, -700), 35, TSmintV(500, 0)},
      {"constant, L = W", TSmintV(35, 321), 35, TSmintV(35, 0)},
      {"constant, L = 2W - 1", TSmintV(69, 321), 35, TSmintV(69, 0)},
      {"sum -25 over 12 truncates to -2", negative, 12, negativeOut},
      {"difference beyond 16 bits is clamped", {-32768, -32768, -32768, 32767}, 3, {0, 0, 0, 32767}},
      {"fewer samples than W", {1, 2, 3}, 4, {1, 2, 3}},
      {"W = 0", {1, 2, 3}, 0, {1, 2, 3}},
      {"empty", {}, 3, {}},
  };
  for (const auto& c : cases) {
    TSmintV v = c.in;
    DeletePermanentLevel(v, c.window);
    EXPECT_EQ(v, c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Several threads at once

TEST(TransrormationOfArrTest, ConcurrentCallsMatchSerialCalls) {
  // Sizes whose transforms no other test makes, so that the threads also race to make the plans.
  const std::vector<size_t> sizes = {40, 200, 3000, 5000, 9000};
  constexpr int kThreads = 4;
  std::vector<std::vector<TSmintV>> inputs(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (size_t s = 0; s < sizes.size(); ++s)
      inputs[t].push_back(RandomSamples(sizes[s], static_cast<unsigned>(100 * t + s)));

  std::vector<std::vector<TSmintV>> results = inputs;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 3; ++round)
        for (size_t s = 0; s < sizes.size(); ++s) {
          // Each thread walks the sizes in its own order.
          const size_t idx = (s + static_cast<size_t>(t)) % sizes.size();
          TSmintV v = inputs[t][idx];
          TransrormationOfArr(v, TFilterOpts{});
          results[t][idx] = std::move(v);
        }
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t)
    for (size_t s = 0; s < sizes.size(); ++s) {
      TSmintV serial = inputs[t][s];
      TransrormationOfArr(serial, TFilterOpts{});
      EXPECT_EQ(results[t][s], serial) << "thread " << t << " length " << sizes[s];
    }
}

}  // namespace
}  // namespace kv
