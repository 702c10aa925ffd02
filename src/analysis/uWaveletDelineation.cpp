// Wavelet delineation of averaged complexes (Martínez et al., IEEE TBME 51(4), 2004; see the
// header).
//
// Constants taken from the paper (its Section II, thresholds for the scales named there):
//   gamma_QRSpre = 0.06, gamma_QRSpost = 0.09 (share of the largest |W(2^2)| of the QRS above
//     which a modulus maximum before / after the main wave is a further QRS wave);
//   xi_QRSon = 0.05 (first slope rising) or 0.07 (falling), xi_QRSend = 0.125 (last slope
//     rising) or 1/14 (falling), shares of |W(2^2)| at the outer slopes; the paper prints 0.71
//     for the last, but its authors' published code (wavedet, "Kroff = 14") divides by 14, and
//     0.71 would end a QRS that ends with an R wave at the steepest point of its downstroke;
//   epsilon_T = 0.25 and epsilon_P = 0.02 times the RMS of W(2^4): the modulus maxima of T and P;
//     scale 2^5 is tried when 2^4 shows no wave;
//   the T wave's morphology (up-down, down-up, biphasic either way, only up, only down) from the
//     signs of the significant modulus maxima around its largest one;
//   xi_Ton = 0.25, xi_Tend = 0.4, xi_Pon = 0.5, xi_Pend = 0.9 (shares of |W| at the outer slopes);
//   a boundary is where |W| falls below its threshold or reaches a local minimum first;
//   the T search window from 100 ms after the R peak to 0.7 RR (here also ended before the next
//   beat's P wave, one RR after this P onset).
// From the authors' published code (wavedet in ecg-kit), where the paper leaves the rule open:
//   a further QRS wave that puts the onset or the end more than 120 ms from the R peak is not
//     part of the complex;
//   the second further wave on either side is significant above 0.15 (before) and 0.18 (after)
//     of the largest |W(2^2)|, not the first wave's 0.06 and 0.09 (the slope of a P wave or of
//     the PR segment ahead of a small r is no second wave);
//   a same-sign modulus maximum above 0.2 of the largest within 130 ms after (70 ms before) the
//     main wave's outer slope is a slur of that slope, and the outer one is its slope (here only
//     while no opposite-sign maximum above that share lies between: that is a wave, an S before
//     an R', which that code would merge into the main wave);
//   a T wave is present at a scale when its largest modulus maximum exceeds epsilon_T; its
//     nearest opposite-sign maxima before and after are its slopes when they reach 1/8 of the
//     largest; when both do, the wave is biphasic only if the smaller reaches 2.5/8 of it.
//     (That code also drops a slope more than 150 ms from the largest; at scale 2^5 a wide T's
//     slopes lie that far apart, and the limit changed no result on the annotated databases,
//     so it is left out.)
// Multilead rule (R. Almeida, J. P. Martínez, A. P. Rocha, P. Laguna, "Multilead ECG delineation
// using spatially projected leads from wavelet transform loops", IEEE TBME 56(8), 2009, its
// selection rule, with the spans of the authors' published code "SLR"; the CSE practice of
// Laguna, Jané, Caminal, "Automatic detection of wave boundaries in multilead ECG signals:
// validation with the CSE database", Comput. Biomed. Res. 27, 1994, takes the QRS and T
// boundaries from all leads together): the common QRS onset is the earliest onset of a lead that
// at least two other leads follow within 12 ms, the common QRS end the latest end that two others
// precede within 10 ms, the common T end likewise within 12 ms; only the recorded leads that
// carry a signal of their own count (EvidenceLeads: a computed limb lead, a flat column or a copy
// repeats another lead's boundaries and is no confirmation of them). Here a lead keeps its own
// boundaries (the span of the waves it shows) unless they lie outside the common ones: an earlier
// onset or a later end than the common one is an outlier of that lead (a wave of the neighbouring
// segment taken for part of the complex) and is moved to it; a lead whose T wave is too flat to
// delineate takes the common T end, as the T end of an electrocardiograph is global.
// Our own choices, none fitted to recordings: the main wave is the pair of opposite-sign modulus
// maxima of W(2^2) around the R peak (within 60 ms of it, partner within 80 ms); further QRS
// waves are chained within 60 ms of each other, at most two before and two after; the wave peaks
// are the extremes of the complex between two maxima (where W(2^1) crosses zero); boundary
// searches reach at most 80 ms (QRS, P) and 150 ms (T), and a T end search that runs into the
// complex's end without meeting its threshold has not found the end (it lies beyond the complex); the T window starts at least 50 ms after
// the QRS end (wide complexes) and ends 40 ms before the complex's end (maxima there come from
// its edge); the P window spans the 240 ms before the QRS onset; P is monophasic: the largest
// maximum and its larger opposite-sign neighbour; a biphasic T has its two lobes on opposite
// sides of the isoline, and a T that is not biphasic is the lobe departing further from the
// isoline (see TSlopes); the isoline is the mean of the 30 ms before the QRS onset.
#include "uWaveletDelineation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <tuple>

#include "uRecognition.h"

namespace kv {

namespace {

// The paper's scale 2^j (at 250 Hz) is level j + 1 at 500 Hz.
constexpr int kScale1 = 2, kScale2 = 3, kScale4 = 5, kScale5 = 6;

constexpr float kQrsPre = 0.06f, kQrsPost = 0.09f;
constexpr float kQrsPre2 = 0.15f, kQrsPost2 = 0.18f;  // the second further wave on either side
constexpr float kCrack = 0.2f;
constexpr int kCrackBefore = 70, kCrackAfter = 130;  // ms
constexpr float kQrsOnRising = 0.05f, kQrsOnFalling = 0.07f;
constexpr float kQrsEndRising = 0.125f, kQrsEndFalling = 1.0f / 14;
constexpr float kTDetect = 0.25f, kTOn = 0.25f, kTEnd = 0.4f;
constexpr float kPDetect = 0.02f, kPOn = 0.5f, kPEnd = 0.9f;
constexpr double kTWindowRR = 0.7;
constexpr float kTSlope = 1.0f / 8, kTBiphasic = 2.5f / 8;
// Multilead rule (Almeida et al. 2009, see the header): confirming leads and their spans, ms.
constexpr size_t kSlrNeighbours = 2;
constexpr int kSlrQrsOn = 12, kSlrQrsOff = 10, kSlrTOff = 12;
constexpr int kQrsReach = 120;  // ms from the R peak (authors' code: "firstwaverestriction", "Rprimarestriction1")

constexpr int Ms(int ms) { return ms * kSamplesPerSecond / 1000; }

using TW = std::vector<float>;

int Size(const TW& w) { return static_cast<int>(w.size()); }

struct TMax {
  int I;
  float V;
};

// Local maxima of |w| over a..b (clamped) above thr, in time order.
std::vector<TMax> ModulusMaxima(const TW& w, int a, int b, float thr) {
  std::vector<TMax> out;
  a = std::max(a, 1);
  b = std::min(b, Size(w) - 2);
  for (int i = a; i <= b; ++i) {
    const float m = std::fabs(w[static_cast<size_t>(i)]);
    if (m > thr && m >= std::fabs(w[static_cast<size_t>(i - 1)]) && m > std::fabs(w[static_cast<size_t>(i + 1)]))
      out.push_back({i, w[static_cast<size_t>(i)]});
  }
  return out;
}

// From the modulus maximum i0 in direction step (-1 onset, +1 end): the first sample where |w|
// falls below thr or has a local minimum; at most limit samples away and inside w.
int Boundary(const TW& w, int i0, int step, float thr, int limit) {
  int i = i0;
  for (int k = 0; k < limit; ++k) {
    const int j = i + step;
    if (j < 0 || j >= Size(w)) return i;
    const float mj = std::fabs(w[static_cast<size_t>(j)]);
    if (mj < thr) return j;
    const int after = j + step;
    if (after >= 0 && after < Size(w) && std::fabs(w[static_cast<size_t>(after)]) > mj) return j;
    i = j;
  }
  return i;
}

float Rms(const TW& w) {
  double s = 0;
  for (const float v : w) s += static_cast<double>(v) * v;
  return w.empty() ? 0.0f : static_cast<float>(std::sqrt(s / static_cast<double>(w.size())));
}

// The largest modulus maximum and its larger opposite-sign neighbour (first, last); first < 0
// without any maximum.
std::pair<int, int> WavePair(const std::vector<TMax>& maxima) {
  if (maxima.empty()) return {-1, -1};
  size_t k = 0;
  for (size_t i = 1; i < maxima.size(); ++i)
    if (std::fabs(maxima[i].V) > std::fabs(maxima[k].V)) k = i;
  auto opposite = [&](size_t i) { return (maxima[i].V > 0) != (maxima[k].V > 0); };
  float best = 0;
  int partner = -1;
  if (k > 0 && opposite(k - 1)) best = std::fabs(maxima[k - 1].V), partner = static_cast<int>(k - 1);
  if (k + 1 < maxima.size() && opposite(k + 1) && std::fabs(maxima[k + 1].V) > best)
    partner = static_cast<int>(k + 1);
  const int a = maxima[k].I;
  if (partner < 0) return {a, a};
  const int b = maxima[static_cast<size_t>(partner)].I;
  return {std::min(a, b), std::max(a, b)};
}

// The deviation from the isoline (upward positive) of the wave peak between the modulus maxima
// p < q of w: the top after a rising slope, the bottom after a falling one.
float LobeHeight(const TW& w, const TSmintV& complex, float iso, int p, int q) {
  const bool rising = w[static_cast<size_t>(p)] > 0;
  float best = -static_cast<float>(complex[static_cast<size_t>(p)]);
  for (int i = p; i <= q; ++i) {
    const float v = -static_cast<float>(complex[static_cast<size_t>(i)]);
    if (rising ? v > best : v < best) best = v;
  }
  return best - iso;
}

// The slopes of a T wave in a..b of w by the pattern of modulus maxima around the largest one,
// which sorts the wave into the paper's morphologies (up-down, down-up, biphasic either way, only
// up, only down): the nearest opposite-sign maxima before and after it count when they reach
// kTSlope of it. When both count the wave is biphasic if the smaller reaches
// kTBiphasic of it and the two lobes lie on opposite sides of the isoline (what makes a wave
// biphasic: an upstroke after a monophasic T that stays above the isoline is a U wave or drift).
// Otherwise the T is the lobe that departs further from the isoline and the other neighbour is
// dropped (the authors' code drops the one of smaller slope, which takes a steep notch of the ST
// segment for the T's first slope when the T falls slowly). (first, last) counting maxima;
// first < 0 without a maximum.
std::pair<int, int> TSlopes(const TW& w, int a, int b, const TSmintV& complex, float iso) {
  const auto maxima = ModulusMaxima(w, a, b, 0.0f);
  if (maxima.empty()) return {-1, -1};
  size_t k = 0;
  for (size_t i = 1; i < maxima.size(); ++i)
    if (std::fabs(maxima[i].V) > std::fabs(maxima[k].V)) k = i;
  const float top = std::fabs(maxima[k].V);
  const auto opposite = [&](size_t i) { return (maxima[i].V > 0) != (maxima[k].V > 0); };
  const auto counts = [&](size_t i) {
    return std::fabs(maxima[i].V) >= kTSlope * top;
  };
  // The nearest opposite-sign maxima on either side.
  std::ptrdiff_t before = -1, after = -1;
  for (size_t i = k; i-- > 0;)
    if (opposite(i)) {
      if (counts(i)) before = static_cast<std::ptrdiff_t>(i);
      break;
    }
  for (size_t i = k + 1; i < maxima.size(); ++i)
    if (opposite(i)) {
      if (counts(i)) after = static_cast<std::ptrdiff_t>(i);
      break;
    }
  if (before >= 0 && after >= 0) {
    const TMax& mb = maxima[static_cast<size_t>(before)];
    const TMax& ma = maxima[static_cast<size_t>(after)];
    const float hb = LobeHeight(w, complex, iso, mb.I, maxima[k].I);
    const float ha = LobeHeight(w, complex, iso, maxima[k].I, ma.I);
    const bool twoLobes = std::min(std::fabs(mb.V), std::fabs(ma.V)) >= kTBiphasic * top && (hb > 0) != (ha > 0);
    if (!twoLobes) (std::fabs(hb) >= std::fabs(ha) ? after : before) = -1;
  }
  return {maxima[static_cast<size_t>(before >= 0 ? before : static_cast<std::ptrdiff_t>(k))].I,
          maxima[static_cast<size_t>(after >= 0 ? after : static_cast<std::ptrdiff_t>(k))].I};
}

// A P wave in a..b: at scale 2^4 when at least two of its modulus maxima exceed kPDetect x RMS,
// else at 2^5 likewise; a single maximum of 2^4 is a wave of one slope. Its slopes are the
// largest maximum and its larger opposite-sign neighbour among those above the threshold.
// (first, last, level).
struct TFound {
  int First = -1, Last = -1;
  const TW* W = nullptr;
};
TFound FindPWave(const TWaveletTransform& t, int a, int b, float rms4, float rms5) {
  TFound f;
  const TW& w4 = t.W[kScale4];
  const TW& w5 = t.W[kScale5];
  if (a > b) return f;
  const auto m4 = ModulusMaxima(w4, a, b, kPDetect * rms4);
  if (m4.size() >= 2) {
    std::tie(f.First, f.Last) = WavePair(m4);
    f.W = &w4;
    return f;
  }
  const auto m5 = ModulusMaxima(w5, a, b, kPDetect * rms5);
  if (m5.size() >= 2) {
    std::tie(f.First, f.Last) = WavePair(m5);
    f.W = &w5;
  } else if (m4.size() == 1) {
    f.First = f.Last = m4[0].I;
    f.W = &w4;
  }
  return f;
}

// A T wave in a..b: present at scale 2^4 when its largest modulus maximum exceeds kTDetect x RMS
// (the authors' code tests the largest one; its partner slopes are then judged by TSlopes, so an
// asymmetric T whose slower slope stays under the threshold keeps both slopes), else at 2^5 likewise.
TFound FindTWave(const TWaveletTransform& t, int a, int b, float rms4, float rms5, const TSmintV& complex, float iso) {
  TFound f;
  if (a > b) return f;
  for (const auto& [level, rms] : {std::pair{kScale4, rms4}, std::pair{kScale5, rms5}}) {
    const TW& w = t.W[static_cast<size_t>(level)];
    if (ModulusMaxima(w, a, b, kTDetect * rms).empty()) continue;
    std::tie(f.First, f.Last) = TSlopes(w, a, b, complex, iso);
    f.W = &w;
    return f;
  }
  return f;
}

}  // namespace

TWaveletTransform WaveletTransform(const TSmintV& complex) {
  TWaveletTransform t;
  const int n = static_cast<int>(complex.size());
  if (n == 0) return t;
  auto at = [n](const TW& v, int i) { return v[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
  TW a(static_cast<size_t>(n)), next(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i)] = -static_cast<float>(complex[static_cast<size_t>(i)]);
  // à trous: at level k (filters spread by d = 2^(k-1)) W = g * a and the next a = h * a, with
  // h = [1 3 3 1] / 8 and g = 2 [1 -1]. Each filter moves the signal by d / 2, so the smoothed
  // a of level k - 1 lags by (d - 1) / 2; W[k][i] = 2 (a[i + 1] - a[i + 1 - d]) is then centred
  // at i + 1/2 on every level.
  for (int k = 1; k <= kWaveletLevels; ++k) {
    const int d = 1 << (k - 1);
    if (k >= kScale1) {
      TW& w = t.W[static_cast<size_t>(k)];
      w.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = 2.0f * (at(a, i + 1) - at(a, i + 1 - d));
    }
    if (k == kWaveletLevels) break;
    for (int i = 0; i < n; ++i)
      next[static_cast<size_t>(i)] =
          (at(a, i - d) + 3.0f * a[static_cast<size_t>(i)] + 3.0f * at(a, i + d) + at(a, i + 2 * d)) / 8.0f;
    std::swap(a, next);
  }
  return t;
}

TWaveletMarks WaveletDelineate(const TSmintV& complex, int center, int chss) {
  TWaveletMarks r;
  const int n = static_cast<int>(complex.size());
  if (n < Ms(200) || center < Ms(60) || center >= n - Ms(60)) return r;
  const TWaveletTransform t = WaveletTransform(complex);
  const TW& w2 = t.W[kScale2];
  auto up = [&](int i) { return -static_cast<float>(complex[static_cast<size_t>(i)]); };
  auto absAt = [](const TW& w, int i) { return std::fabs(w[static_cast<size_t>(i)]); };
  auto at = [](const TW& w, int i) { return w[static_cast<size_t>(i)]; };

  // Main wave: the steepest slope near the R peak and its strongest opposite-sign partner.
  int m = center - Ms(60);
  for (int i = m; i <= center + Ms(60); ++i)
    if (absAt(w2, i) > absAt(w2, m)) m = i;
  const float top = absAt(w2, m);
  if (top <= 0) return r;
  int partner = -1;
  for (const TMax& x : ModulusMaxima(w2, m - Ms(80), m + Ms(80), 0.0f))
    if ((x.V > 0) != (at(w2, m) > 0) && (partner < 0 || std::fabs(x.V) > absAt(w2, partner))) partner = x.I;
  if (partner < 0) return r;
  std::vector<int> chain = {std::min(m, partner), std::max(m, partner)};
  // A slurred or notched slope of the main wave shows as two modulus maxima of one sign: the
  // outer one (the last within kCrackAfter ms after, the first within kCrackBefore ms before,
  // above kCrack of the largest) is the wave's slope (the authors' code: "protection against R
  // waves with cracks"). A reversal of the slope as steep as that (an opposite-sign maximum above
  // kCrack of the largest) is a wave of its own and ends the search; the further waves are
  // chained below.
  {
    const auto same = [&](const TMax& x, int i) { return (x.V > 0) == (at(w2, i) > 0); };
    for (const TMax& x : ModulusMaxima(w2, chain[1] + 1, chain[1] + Ms(kCrackAfter), kCrack * top)) {
      if (!same(x, chain[1])) break;
      chain[1] = x.I;
    }
    const auto before = ModulusMaxima(w2, chain[0] - Ms(kCrackBefore), chain[0] - 1, kCrack * top);
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
      if (!same(*it, chain[0])) break;
      chain[0] = it->I;
    }
  }
  const int mainStart = chain[0];
  // Further waves: the nearest significant opposite-sign maximum before the first / after the
  // last one, twice at most on each side.
  for (int k = 0; k < 2; ++k) {
    const int first = chain.front();
    const auto c = ModulusMaxima(w2, first - Ms(60), first - 1, (k == 0 ? kQrsPre : kQrsPre2) * top);
    auto it = std::find_if(c.rbegin(), c.rend(), [&](const TMax& x) { return (x.V > 0) != (at(w2, first) > 0); });
    if (it == c.rend()) break;
    chain.insert(chain.begin(), it->I);
  }
  for (int k = 0; k < 2; ++k) {
    const int last = chain.back();
    const auto c = ModulusMaxima(w2, last + 1, last + Ms(60), (k == 0 ? kQrsPost : kQrsPost2) * top);
    auto it = std::find_if(c.begin(), c.end(), [&](const TMax& x) { return (x.V > 0) != (at(w2, last) > 0); });
    if (it == c.end()) break;
    chain.push_back(it->I);
  }
  // Onset and end; a further wave that puts them more than 120 ms from the R peak is dropped and
  // the boundary searched again (the restriction of the authors' code).
  const size_t mainFirst = static_cast<size_t>(std::find(chain.begin(), chain.end(), mainStart) - chain.begin());
  size_t first = 0, last = chain.size() - 1;
  for (;;) {
    const int nFirst = chain[first];
    r.QRSOn = Boundary(w2, nFirst, -1, (at(w2, nFirst) > 0 ? kQrsOnRising : kQrsOnFalling) * absAt(w2, nFirst), Ms(80));
    if (r.QRSOn >= center - Ms(kQrsReach) || first == mainFirst) break;
    ++first;
  }
  for (;;) {
    const int nLast = chain[last];
    r.QRSOff = Boundary(w2, nLast, +1, (at(w2, nLast) > 0 ? kQrsEndRising : kQrsEndFalling) * absAt(w2, nLast), Ms(80));
    if (r.QRSOff <= center + Ms(kQrsReach) || last == mainFirst + 1) break;
    --last;
  }
  chain = std::vector<int>(chain.begin() + static_cast<std::ptrdiff_t>(first), chain.begin() + static_cast<std::ptrdiff_t>(last) + 1);

  // Isoline: the level just before the QRS onset.
  {
    const int a = std::max(0, r.QRSOn - Ms(30)), b = std::max(0, r.QRSOn - 1);
    double s = 0;
    for (int i = a; i <= b; ++i) s += complex[static_cast<size_t>(i)];
    r.Isoline = static_cast<int>(std::lround(s / (b - a + 1)));
  }
  const float iso = -static_cast<float>(r.Isoline);

  // Wave peaks between consecutive maxima (a rising slope leads to a top), directions against
  // the isoline; neighbours in one direction merge into the larger.
  std::vector<TWaveletMarks::TWave> waves;
  for (size_t j = 0; j + 1 < chain.size(); ++j) {
    const bool rising = at(w2, chain[j]) > 0;
    int pk = chain[j];
    for (int i = chain[j]; i <= chain[j + 1]; ++i)
      if (rising ? up(i) > up(pk) : up(i) < up(pk)) pk = i;
    TWaveletMarks::TWave wave;
    wave.Peak = pk;
    wave.Upward = up(pk) - iso > 0;
    if (!waves.empty() && waves.back().Upward == wave.Upward) {
      if (std::fabs(up(pk) - iso) > std::fabs(up(waves.back().Peak) - iso)) waves.back().Peak = pk;
      continue;
    }
    waves.push_back(wave);
  }
  // A wave ends where the complex crosses the isoline towards the next one; the last at the QRS end.
  for (size_t j = 0; j < waves.size(); ++j) {
    if (j + 1 == waves.size()) {
      waves[j].End = std::max(r.QRSOff, waves[j].Peak);
      break;
    }
    int e = waves[j].Peak;
    while (e < waves[j + 1].Peak && (up(e) - iso > 0) == waves[j].Upward && up(e) != iso) ++e;
    waves[j].End = e;
  }
  r.Waves = std::move(waves);

  const float rms4 = Rms(t.W[kScale4]), rms5 = Rms(t.W[kScale5]);
  // P wave.
  {
    const int a = std::max(1, r.QRSOn - Ms(240)), b = r.QRSOn - 1;
    const TFound f = FindPWave(t, a, b, rms4, rms5);
    if (f.W && f.First != f.Last) {
      r.POn = Boundary(*f.W, f.First, -1, kPOn * absAt(*f.W, f.First), Ms(80));
      r.POff = std::min(Boundary(*f.W, f.Last, +1, kPEnd * absAt(*f.W, f.Last), Ms(80)), r.QRSOn - 1);
      if (r.POff <= r.POn) r.POn = r.POff = -1;
    }
  }
  // T wave.
  const double rr = 60.0 / (chss > 0 ? chss : 75) * kSamplesPerSecond;
  {
    const int a = std::max(center + Ms(100), r.QRSOff + Ms(50));
    // Maxima within 40 ms of the complex's end come from its edge (the transform sees a flat
    // continuation there), not from a wave.
    int b = std::min(n - 1 - Ms(40), center + static_cast<int>(kTWindowRR * rr));
    if (r.POn >= 0) b = std::min(b, r.POn + static_cast<int>(rr) - 1);  // not into the next P wave
    const TFound f = FindTWave(t, a, b, rms4, rms5, complex, iso);
    if (f.W) {
      r.TOn = Boundary(*f.W, f.First, -1, kTOn * absAt(*f.W, f.First), Ms(150));
      r.TOff = Boundary(*f.W, f.Last, +1, kTEnd * absAt(*f.W, f.Last), Ms(150));
      // A last slope still above its threshold at the complex's end: the T wave ends beyond it.
      if (r.TOff >= n - 1) r.TOn = r.TOff = -1;
    }
  }
  return r;
}

bool RecognizeByWavelets(const TSmintV& complex, TWavePoints& p, int chss) {
  return PointsFromMarks(WaveletDelineate(complex, p.Center, chss), p, chss);
}

namespace {

// The earliest (earliest = true) or the latest mark that at least kSlrNeighbours other marks
// follow (precede) within delta samples; -1 when no mark is confirmed so.
int ConfirmedExtreme(std::vector<int> marks, int delta, bool earliest) {
  if (earliest)
    std::sort(marks.begin(), marks.end());
  else
    std::sort(marks.begin(), marks.end(), std::greater<>());
  for (size_t i = 0; i + kSlrNeighbours < marks.size(); ++i)
    if (std::abs(marks[i + kSlrNeighbours] - marks[i]) <= delta) return marks[i];
  return -1;
}

}  // namespace

TMultileadBounds MultileadBounds(const std::vector<const TWaveletMarks*>& leads) {
  std::vector<int> on, off, tOff;
  for (const TWaveletMarks* m : leads) {
    if (!m || m->QRSOn < 0) continue;
    on.push_back(m->QRSOn);
    off.push_back(m->QRSOff);
    if (m->TOff >= 0) tOff.push_back(m->TOff);
  }
  TMultileadBounds b;
  b.QRSOn = ConfirmedExtreme(on, Ms(kSlrQrsOn), true);
  b.QRSOff = ConfirmedExtreme(off, Ms(kSlrQrsOff), false);
  b.TOff = ConfirmedExtreme(tOff, Ms(kSlrTOff), false);
  return b;
}

std::vector<int> EvidenceLeads(const TSmintM& complexes, std::span<const int> recorded) {
  // Mean-free copies of the complexes taken so far; a lead is flat when its standard deviation
  // stays within one count (the quantisation) and a copy when it correlates with a lead taken
  // before by |r| >= kCopy (a computed or duplicated column equals another up to a factor and
  // the rounding of the computation).
  constexpr double kCopy = 0.999;
  std::vector<int> out;
  std::vector<std::vector<double>> taken;
  std::vector<double> norms;
  for (const int lead : recorded) {
    if (lead < 0 || static_cast<size_t>(lead) >= complexes.size()) continue;
    const TSmintV& c = complexes[static_cast<size_t>(lead)];
    if (c.empty()) continue;
    double mean = 0;
    for (const auto v : c) mean += v;
    mean /= static_cast<double>(c.size());
    std::vector<double> x(c.size());
    double ss = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      x[i] = c[i] - mean;
      ss += x[i] * x[i];
    }
    if (ss <= static_cast<double>(c.size())) continue;  // SD <= 1 count: flat
    bool copy = false;
    for (size_t k = 0; k < taken.size() && !copy; ++k) {
      const std::vector<double>& y = taken[k];
      if (y.size() != x.size()) continue;
      double sxy = 0;
      for (size_t i = 0; i < x.size(); ++i) sxy += x[i] * y[i];
      copy = std::fabs(sxy) >= kCopy * std::sqrt(ss * norms[k]);
    }
    if (copy) continue;
    out.push_back(lead);
    taken.push_back(std::move(x));
    norms.push_back(ss);
  }
  return out;
}

void ConstrainToMultilead(TWaveletMarks& m, const TMultileadBounds& b) {
  if (m.QRSOn < 0 || m.Waves.empty()) return;
  auto& waves = m.Waves;
  // Onset: the waves whose peak lies before the common onset go; one wave stays at least.
  if (b.QRSOn > m.QRSOn && b.QRSOn < m.QRSOff) {
    const auto firstKept = std::find_if(waves.begin(), waves.end(), [&](const auto& w) { return w.Peak >= b.QRSOn; });
    if (firstKept != waves.end()) {
      waves.erase(waves.begin(), firstKept);
      m.QRSOn = b.QRSOn;
    }
  }
  // End: the waves whose peak lies after the common end go; the last one ends at the QRS end.
  if (b.QRSOff >= 0 && b.QRSOff < m.QRSOff && b.QRSOff > m.QRSOn) {
    const auto firstGone = std::find_if(waves.begin(), waves.end(), [&](const auto& w) { return w.Peak > b.QRSOff; });
    if (firstGone != waves.begin()) {
      waves.erase(firstGone, waves.end());
      m.QRSOff = b.QRSOff;
      for (auto& w : waves) w.End = std::min(w.End, m.QRSOff);
      waves.back().End = std::max(m.QRSOff, waves.back().Peak);
    }
  }
  if (b.TOff > m.QRSOff && (m.TOff < 0 || m.TOff > b.TOff)) {
    m.TOff = b.TOff;
    if (m.TOn >= m.TOff) m.TOn = -1;
  }
}

bool PointsFromMarks(const TWaveletMarks& mk, TWavePoints& p, int chss) {
  if (mk.QRSOn < 0 || mk.Waves.empty()) return false;
  p.Isoline = mk.Isoline;
  const bool hasP = mk.POn >= 0 && mk.POn < p.Center;
  p.TCenter = hasP ? static_cast<float>(p.Center - mk.POn) / kSamplesPerSecond : 0.0f;
  p.PEnd = hasP ? static_cast<float>(mk.POff - mk.POn) / kSamplesPerSecond : 0.0f;
  auto time = [&](int x) { return IndexToTime(p, x); };
  p.QRSOnset = time(mk.QRSOn);
  p.QEnd = p.QRSOnset;
  p.Flags = 0;
  // Letters in the order Q, R, S, R', S'; directions alternate, so a wave that does not fit the
  // next letter starts the sequence further on.
  struct TSlot {
    int Flag;
    bool Upward;
    float* End;
  };
  const TSlot slots[] = {{kWaveQ, false, &p.QEnd},  {kWaveR, true, &p.REnd},  {kWaveS, false, &p.SEnd},
                         {kWaveR2, true, &p.R2End}, {kWaveS2, false, &p.S2End}};
  size_t s = 0;
  float* lastEnd = nullptr;
  for (const TWaveletMarks::TWave& w : mk.Waves) {
    while (s < std::size(slots) && slots[s].Upward != w.Upward) ++s;
    if (s == std::size(slots)) break;  // more waves than letters: the last one runs to the QRS end
    *slots[s].End = time(w.End);
    p.Flags |= slots[s].Flag;
    lastEnd = slots[s].End;
    ++s;
  }
  if (lastEnd) *lastEnd = time(mk.QRSOff);
  p.JPoint = time(mk.QRSOff);
  p.IPoint = p.JPoint + IPointOffset(chss);
  if (mk.TOff >= 0) {
    p.TEnd = time(mk.TOff);
    p.Flags |= kWaveT;
  } else {
    p.TEnd = p.IPoint;  // no T wave: LenT 0
  }
  return true;
}

}  // namespace kv
