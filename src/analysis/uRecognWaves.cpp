// Rule-based search of the wave points of one lead: isoline, P, QRS waves, J and I, T end.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "uChSSMiddleMaker.h"
#include "uFilters.h"
#include "uRecognInternal.h"
#include "uRecognition.h"

namespace kv {

using namespace recogn;

namespace {

// Same-signed slope of at least the given share of the reference slope: ref * dj > 1 and
// |dj| / 2 > |ref| / div.
bool LikeSlope(int ref, int dj, double div) {
  // The product exceeds 1 only for slopes of one sign that are not both ±1. With ref 10 and div 4:
  // dj 6 passes (3 > 2.5), dj 4 fails (2 is not above 2.5), and dj -6 fails on sign.
  return static_cast<int64_t>(ref) * dj > 1 && Abs(dj) / 2.0 > Abs(ref) / div;
}

// Smoothed, level-free working copy of a P or T window.
TIntV SmoothedWave(const TIntV& window) {
  // The filters take 16-bit samples, so values are clamped into that range first. Six smoothing
  // passes are then followed by removing the constant level over the whole window.
  TSmintV s(window.size());
  for (size_t i = 0; i < window.size(); ++i) s[i] = Clamp16(window[i]);
  for (int pass = 0; pass < 6; ++pass) MakeSoftGraphic(s, 6);
  DeletePermanentLevel(s, static_cast<int>(s.size()));
  return TIntV(s.begin(), s.end());
}

// Places where |w| starts to fall (wave peaks): i from 3 while i < limit; after a candidate i
// moves on to where |w| rises again over the next three samples, never beyond n - 4.
std::vector<std::pair<int, int>> WaveCandidates(const TIntV& w, int limit) {
  std::vector<std::pair<int, int>> out;
  const int n = static_cast<int>(w.size());
  // A candidate is a sample whose next neighbour is smaller in magnitude. The body reads w[i + 1]
  // and the skip loop reads up to w[i + 3], which is why callers pass limit n - 3 or n - 4 and the
  // skip stops at n - 4.
  for (int i = 3; i < limit; ++i) {
    if (Abs(w[i + 1]) >= Abs(w[i])) continue;
    out.emplace_back(i, w[i]);
    while (i < n - 4) {
      const int m = Abs(w[i]);
      if (Abs(w[i + 1]) >= m && Abs(w[i + 2]) >= m && Abs(w[i + 3]) >= m) break;
      ++i;
    }
  }
  return out;
}

bool Has(const TWavePoints& p, int flag) { return (p.Flags & flag) != 0; }

void SetTime(const TWavePoints& p, float& field, int index) { field = IndexToTime(p, index); }

}  // namespace

void Find_Isoline(const TSmintV& complex, TWavePoints& points) {
  // The level comes from 40 to 10 samples before the R peak, which is 80 to 20 ms at the 500
  // samples per second that times use.
  const TWin win = Cut(complex, points.Center - 40, points.Center - 10);
  TSmintV w(win.W.size());
  for (size_t i = 0; i < w.size(); ++i) w[i] = Clamp16(win.W[i]);
  points.Isoline = TChSSMiddleMaker::GetExtMiddleSum(w, 3);
}

void lf_Scrutinize_P(const TSmintV& complex, TWavePoints& points) {
  const int center = points.Center;
  // P is sought 125 to 30 samples before R. A window under 8 samples leaves TCenter 0, and the
  // measuring code reads that as no P wave.
  const TWin win = Cut(complex, center - 125, center - 30);
  const int n = win.N();
  if (n < 8) return;
  const TIntV w = SmoothedWave(win.W);
  const TIntV d = lf_DoDifferentArr(w, 2);
  const auto cands = WaveCandidates(w, n - 3);
  if (cands.empty()) return;
  // The strongest candidate wins; the strict comparison keeps the earliest of equal magnitudes.
  int pk = cands[0].first;
  int best = Abs(cands[0].second);
  for (const auto& [i, v] : cands)
    if (Abs(v) > best) best = Abs(v), pk = i;

  // The onset is anchored at the steepest slope in the 15 samples before the peak, or at the peak
  // itself when none exists. It then moves to the earliest sample, at most 19 back and never below
  // 1, whose slope is alike.
  int s = ArrayExtreme(d, pk - 15, pk - 1, 2);
  if (s < 0) s = pk;
  int onset = s;
  for (int j = s; j >= std::max(1, s - 19); --j)
    if (LikeSlope(d[s], d[j], 4)) onset = j;

  // The end mirrors the onset: it is anchored at the steepest slope within 15 after the peak, then
  // moved to the latest alike slope within the next 29 samples.
  int e = ArrayExtreme(d, pk + 1, pk + 15, 2);
  if (e < 0) e = pk;
  int end = e;
  for (int j = e; j <= std::min(n - 1, e + 29); ++j)
    if (LikeSlope(d[e], d[j], 4)) end = j;

  onset += win.Start;
  end += win.Start;
  // Times count from the P onset, so TCenter is the time of the R peak: an onset 60 samples before
  // R gives 0.12 s. PEnd is then the P duration.
  points.TCenter = static_cast<float>(center - onset) / 500.0f;
  points.PEnd = static_cast<float>(end - onset) / 500.0f;
}

std::array<int, 5> lf_ScrutinizeQRSrange(const TSmintV& complex, int center, int lead,
                                         const TRecognOptions& opts) {
  std::array<int, 5> result{};
  lead = std::clamp(lead, 0, kRecognLeadCount - 1);
  // The options are in hundredths of a second, five samples each: QRSBefore 8 gives 40 samples and
  // QRSAfter 7 gives 35.
  const int before = static_cast<int>(std::nearbyint(opts.QRSBefore[lead] * 5.0));
  const int after = static_cast<int>(std::nearbyint(opts.QRSAfter[lead] * 5.0));
  const TWin win = Cut(complex, center - before, center + after);
  const int n = win.N();
  if (n < 1) return result;

  const int kk = std::min(11, n - 1);
  int64_t sum = 0;
  for (int i = 2; i <= kk; ++i) sum += win.W[i];
  // Samples 2 to kk are summed, divided by kk + 1, and one is added. With n >= 12 and ten samples
  // of 60, that is 600 / 12 + 1 = 51.
  const int level = static_cast<int>(sum / (kk + 1)) + 1;
  TSmintV s(win.W.size());
  for (int i = 0; i < n; ++i) s[i] = Clamp16(win.W[i] - level);
  for (int pass = 0; pass < 4; ++pass) MakeSoftGraphic(s, 4);
  const TIntV w(s.begin(), s.end());

  constexpr int kSlots = 16;
  // Slots hold the window indices of lobe extremes. The open slot e[k] follows the most extreme
  // sample while the sign stays unchanged. Because prev starts at 1, a first negative sample
  // counts as a sign change.
  std::array<int, kSlots + 1> e{};
  int k = 0;
  int prev = 1;
  bool full = false;
  for (int i = 0; i < n && !full; ++i) {
    if (w[i] == 0) continue;
    const int sg = Sign(w[i]);
    if (sg == prev && sg * w[i] >= sg * w[e[k]]) e[k] = i;

    const int ek = e[k];
    const int peak = w[ek];
    bool candidate = false;
    // A lobe extreme qualifies only if it has five samples on both sides, three samples have
    // passed it or the sign has turned, it exceeds 15 counts, and both five-sample means lie on
    // its inner side.
    if (ek >= 5 && ek + 5 <= n - 1 && (i - ek >= 3 || sg != prev) && Abs(peak) > 15) {
      int pre = 0, post = 0;
      for (int j = 1; j <= 5; ++j) pre += w[ek - j], post += w[ek + j];
      pre /= 5;
      post /= 5;
      candidate = (peak > 0 && pre < peak && post < peak) || (peak < 0 && pre > peak && post > peak);
    }
    if (candidate) {
      bool accept = true;
      // A lobe with the same sign as the last accepted one is not a new wave. When slot 1 outgrows
      // slot 0, it takes slot 0's place and slot 1 reopens where |w| climbs back to 70% of it.
      // Otherwise, with no opposite sample between them, the two merge into the later extreme.
      if (k > 0 && Sign(peak) == Sign(w[e[k - 1]])) {
        if (k == 1 && Abs(peak) > Abs(w[e[0]])) {
          e[0] = e[1];
          while (i < n - 1 && Abs(w[i]) < 0.7 * Abs(w[e[0]])) ++i;
          e[1] = i + 1;
          accept = false;
        } else {
          bool signChange = false;
          for (int m = e[k - 1] + 1; m < ek && !signChange; ++m)
            signChange = w[m] != 0 && Sign(w[m]) != Sign(peak);
          if (!signChange) {
            e[k - 1] = ek;
            while (i < n - 1 && Abs(w[i]) < 0.7 * Abs(w[e[0]])) ++i;
            accept = false;
          }
        }
      }
      if (accept) {
        while (i < n - 1 && w[i] != 0 && Sign(w[i]) == Sign(peak) && Abs(w[i]) > 0.4 * Abs(peak)) ++i;
        ++k;
        e[k] = i + 1;
        if (k == kSlots) full = true;
      }
    }
    if (sg != prev && !full) e[k] = i + 1;
    prev = sg;
  }

  // The strongest run of alternating lobes (downward, upward, downward, upward) from some slot on;
  // the slots before the best start are dropped.
  int count = k;
  int64_t best = 0;
  for (int j = 0; j < count; ++j) {
    int idx = j;
    int64_t energy = 0;
    // Slots are matched in turn against signs +1, -1, +1, -1. The slot index advances only on a
    // match, so a missing sign costs no slot.
    for (const int kind : {1, -1, 1, -1}) {
      if (idx < count && w[e[idx]] != 0 && Sign(w[e[idx]]) == kind) energy += Abs(w[e[idx++]]);
    }
    // With >=, a later start of equal energy wins. The shift happens inside the loop, so later j
    // values index slots that have already moved forward.
    if (energy >= best) {
      best = energy;
      if (j > 0) {
        std::copy(e.begin() + j, e.begin() + count, e.begin());
        count -= j;
      }
    }
  }
  // At most five positions are kept, as complex indices. Unused entries stay 0, and RecognizeQRS
  // treats 0 as the end of the list.
  for (int j = 0; j < std::min(count, 5); ++j) result[j] = win.Start + e[j];
  return result;
}

bool RecognizeQRS(const TSmintV& complex, TWavePoints& points, const TRecognOptions& opts) {
  const auto found = lf_ScrutinizeQRSrange(complex, points.Center, points.Lead, opts);
  std::vector<int> list;
  for (const int x : found) {
    if (x == 0) break;
    list.push_back(x);
  }
  size_t pos = 0;
  auto value = [&]() { return complex[static_cast<size_t>(list[pos])] - points.Isoline; };
  int q = -1, r = -1, s = -1, r2 = -1, s2 = -1;
  // Each wave tests the current position's sign against the isoline in fixed order; a failing test
  // skips that wave and the same position is tried for the next. Values +20, -300, +80 give Q, R,
  // S; -300, +80 give R, S; +20, +80 give Q, S.
  if (pos < list.size() && value() > 0) q = list[pos++];
  if (pos < list.size() && value() < 0) r = list[pos++];
  if (pos < list.size() && value() >= 1) s = list[pos++];
  if (pos < list.size() && value() < 0) r2 = list[pos++];
  if (pos < list.size() && value() > 0) s2 = list[pos++];
  points.Flags = (q >= 0 ? kWaveQ : 0) | (r >= 0 ? kWaveR : 0) | (s >= 0 ? kWaveS : 0) |
                 (r2 >= 0 ? kWaveR2 : 0) | (s2 >= 0 ? kWaveS2 : 0);
  // With no letter the caller skips the ST and T steps for the lead. Otherwise T is flagged
  // whenever any QRS wave exists.
  if (points.Flags == 0) return false;
  points.Flags |= kWaveT;
  // All flags are set before these calls because each scrutinizer checks the others' flags; for
  // example, R sets the QRS onset only when there is no Q.
  if (q >= 0) lf_Scrutinize_Q(complex, points, q);
  if (r >= 0) lf_Scrutinize_R(complex, points, r, true);
  if (s >= 0) lf_Scrutinize_S(complex, points, s);
  if (r2 >= 0) lf_Scrutinize_R(complex, points, r2, false);
  if (s2 >= 0) lf_Scrutinize_S_like_pick(complex, points, s2);
  return true;
}

void lf_Scrutinize_Q(const TSmintV& complex, TWavePoints& points, int a) {
  // Q is refined around the highest sample within 10 of its position, in a level-free window of
  // ±25 samples. The onset is the steepest rise within 10 of the middle, moved back to the
  // earliest alike slope within 19 samples.
  const int p = ComplexExtreme(complex, a - 10, a + 10, true);
  const TWin win = Cut(complex, p - 25, p + 25, points.Isoline);
  const int n = win.N();
  if (n < 5) return;
  const TIntV& w = win.W;
  const TIntV d = lf_DoDifferentArr(w, 1);
  int h = n - 1;
  const int c = n / 2;

  const int m = ArrayExtreme(d, c - 10, c + 10, 0);
  int onset = m;
  for (int j = m; j >= std::max(1, m - 19); --j)
    if (LikeSlope(d[m], d[j], 5)) onset = j;
  SetTime(points, points.QRSOnset, win.Start + onset);

  int q = ArrayExtreme(w, c - 5, c + 5, 0);
  if (Has(points, kWaveR)) {
    // With an R wave, Q ends where the next sample drops below the isoline, moving forward no
    // further than the window end.
    const int limit = h - q;
    for (int st = 0; st < limit && w[q + 1] >= 0; ++st) ++q;
  } else {
    // Without R, q starts at the lowest slope in the next 10 samples and moves forward while any
    // of three slopes ahead stays below b. It then steps back while the previous slope stays above
    // o. Example: lowest -30 and b 0 give o = -15 + 5 = -10.
    q = ArrayExtreme(d, q, q + 10, 1);
    const int lowest = d[q];
    const int b = std::min(0, d[ArrayExtreme(d, q, q + 10, 0)]);
    const int last = std::min(h - 3, q + 20);
    const int limit = last - q + 1;
    for (int st = 0; st < limit && (d[q] < b || d[q + 2] < b || d[q + 3] < b); ++st) ++q;
    h = std::min(h, q);
    const int first = std::max(1, q - 15);
    int o = (lowest + b) / 2;
    o = o + Abs(o) / 3;
    q = h;
    const int back = h - first + 1;
    for (int st = 0; st < back && d[q - 1] > o; ++st) --q;
  }
  SetTime(points, points.QEnd, win.Start + q);
}

void lf_Scrutinize_R(const TSmintV& complex, TWavePoints& points, int a, bool mainR) {
  // R is taken as the lowest sample, in line with AmplitudeAtIndex multiplying by -10, which makes
  // such samples positive.
  const int p = ComplexExtreme(complex, a - 10, a + 10, false);
  const TWin win = Cut(complex, p - 35, p + 35, points.Isoline);
  const int n = win.N();
  if (n < 5) return;
  const TIntV& w = win.W;
  const TIntV d = lf_DoDifferentArr(w, 1);
  const int c = n / 2;

  // A main R without Q also sets the onset, and QEnd equals it so that the R duration starts
  // there. The threshold is halved toward zero twice: v -40 and g 0 give -20, then -10, then -5.
  if (mainR && !Has(points, kWaveQ)) {
    int e = ArrayExtreme(d, c - 15, c, 1);
    const int v = d[e];
    const int g = std::min(0, d[ArrayExtreme(d, e - 15, e, 0)]);
    const int lowStop = std::max(3, e - 15);
    const int back = e - lowStop + 1;
    for (int st = 0; st < back && (d[e] < g || d[e - 2] < g || d[e - 3] < g); ++st) --e;
    const int last = std::min(n - 2, e + 15);
    int m = (v + g) / 2;
    m = m - m / 2;
    m = m - m / 2;
    const int fwd = last - e + 1;
    for (int st = 0; st < fwd && d[e + 1] > m; ++st) ++e;
    SetTime(points, points.QRSOnset, win.Start + e);
    points.QEnd = points.QRSOnset;
  }

  int x;
  if (mainR && Has(points, kWaveS)) {
    // With S, R ends from c + 3 on at the first x whose next sample lies at least one count above
    // the isoline. A window too short for c + 3 falls back to the middle.
    x = std::max(0, c + 3);
    if (x <= n - 2) {
      const int fwd = n - 1 - x;
      for (int st = 0; st < fwd && w[x + 1] < 1; ++st) ++x;
    } else {
      x = c;
    }
  } else {
    // Otherwise the end starts at the steepest rise within 10 after the middle. It moves forward
    // while any of three slopes stays above h, then back while the previous slope is below (f + h)
    // / 3.
    x = ArrayExtreme(d, c, c + 10, 0);
    const int f = d[x];
    const int h = std::max(0, d[ArrayExtreme(d, x, x + 20, 1)]);
    const int last = std::min(n - 4, x + 20);
    const int fwd = last - x + 1;
    for (int st = 0; st < fwd && (h < d[x] || h < d[x + 2] || h < d[x + 3]); ++st) ++x;
    const int first = std::max(1, x - 15);
    const int back = x - first + 1;
    const int level = (f + h) / 3;
    for (int st = 0; st < back && d[x - 1] < level; ++st) --x;
  }
  SetTime(points, mainR ? points.REnd : points.R2End, win.Start + x);
}

void lf_Scrutinize_S(const TSmintV& complex, TWavePoints& points, int a) {
  const int p = ComplexExtreme(complex, a - 10, a + 10, true);
  // S is measured in a level-free window 5 to 45 samples after its highest sample, starting from
  // the steepest fall among the first 10 slopes.
  const TWin win = Cut(complex, p + 5, p + 45, points.Isoline);
  const int n = win.N();
  if (n < 2) return;
  const TIntV d = lf_DoDifferentArr(win.W, 1);
  int x = ArrayExtreme(d, 0, 10, 1);
  const int v = d[x];
  const int y = ArrayExtreme(d, x, x + 20, 0);
  const int c = std::min(0, d[y]);
  // The level lies halfway from c to v, rounded down: v -30 and c 0 give -15. x then moves forward
  // while slopes stay at or below it, never past y.
  const double level = std::floor(c - (c - v) / 2.0);
  x = std::min(x + 1, n - 1);
  while (x < y && d[x] <= level) ++x;
  SetTime(points, points.SEnd, win.Start + x);
}

void lf_Scrutinize_S_like_pick(const TSmintV& complex, TWavePoints& points, int a) {
  const int p = ComplexExtreme(complex, a - 10, a + 10, true);
  const TWin win = Cut(complex, p - 30, p + 45, points.Isoline);
  const int n = win.N();
  if (n < 5) return;
  const TIntV d = lf_DoDifferentArr(win.W, 1);
  // S' follows the Q-end rule used without R, starting from the middle of a window reaching 30
  // samples before and 45 after its peak.
  int x = n / 2;
  x = ArrayExtreme(d, x, x + 10, 1);
  const int lowest = d[x];
  const int b = std::min(0, d[ArrayExtreme(d, x, x + 20, 0)]);
  const int last = std::min(n - 4, x + 20);
  const int fwd = last - x + 1;
  for (int st = 0; st < fwd && (d[x] < b || d[x + 2] < b || d[x + 3] < b); ++st) ++x;
  x = std::min(n - 1, x);
  const int first = std::max(1, x - 15);
  int o = (lowest + b) / 2;
  o = o + Abs(o) / 3;
  const int back = x - first + 1;
  for (int st = 0; st < back && d[x - 1] > o; ++st) --x;
  SetTime(points, points.S2End, win.Start + x);
}

void lf_Scrutinize_STsigment(TWavePoints& points, int chss) {
  // J follows the last present wave: 10 ms after an S-type end, 12 ms after an R-type end, and 10
  // ms after QEnd when only Q exists.
  if (Has(points, kWaveS2))
    points.JPoint = points.S2End + 0.010f;
  else if (Has(points, kWaveR2))
    points.JPoint = points.R2End + 0.012f;
  else if (Has(points, kWaveS))
    points.JPoint = points.SEnd + 0.010f;
  else if (Has(points, kWaveR))
    points.JPoint = points.REnd + 0.012f;
  else
    points.JPoint = points.QEnd + 0.010f;
  points.IPoint = points.JPoint + IPointOffset(chss);
}

// The offset shrinks as the rate rises: 150 bpm gives 0.05 s, 100 bpm about 0.059 s, and 40 bpm
// 0.07 s.
float IPointOffset(int chss) { return 0.05f + 0.02f * static_cast<float>(150 - chss) / 110.0f; }

void lf_Scrutinize_T(const TSmintV& complex, TWavePoints& points) {
  // T is sought 125 to 200 samples after R; an empty window leaves TEnd 0.
  const TWin win = Cut(complex, points.Center + 125, points.Center + 200);
  const int n = win.N();
  if (n < 1) return;
  const TIntV w = SmoothedWave(win.W);
  const TIntV d = lf_DoDifferentArr(w, 2);
  const auto cands = WaveCandidates(w, n - 4);
  int largest = 0;
  for (const auto& c : cands) largest = std::max(largest, Abs(c.second));
  int chosen = -1;
  for (const auto& c : cands) {
    // The first candidate above 75% of the largest magnitude is taken, not necessarily the largest
    // one; with no candidates the end stays at the window's middle.
    if (Abs(c.second) > 0.75 * largest) {
      chosen = c.first;
      break;
    }
  }
  int end = n / 2;
  if (chosen >= 0) {
    // The end is anchored at the steepest slope within 30 samples of the chosen peak, then moved
    // to the latest alike slope among the 40 samples from that anchor.
    const int e = ArrayExtreme(d, chosen, chosen + std::min(30, n - chosen - 1), 2);
    end = e;
    const int last = e + std::min(40, n - e - 1) - 1;
    for (int j = e; j <= last; ++j)
      if (LikeSlope(d[e], d[j], 5)) end = j;
  }
  SetTime(points, points.TEnd, win.Start + end);
}

}  // namespace kv
