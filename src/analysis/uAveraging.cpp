// Averaged complexes: the beats with a full window, the choice of the most alike beats by
// correlation on lead II, and the per-lead average.
#include "uAveraging.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "uChSSAnalyser.h"

namespace kv {

namespace {

constexpr int kBefore = kAveragedCenter;                    // samples before the beat: 250
constexpr int kAfter = kAveragedLength - kAveragedCenter - 1;  // samples after it: 249

// The window of kBefore + kAfter + 1 samples around b must lie wholly inside the lead, so that b -
// kBefore is a valid start and b + kAfter a valid last index.
bool HasFullWindow(int b, std::size_t length) {
  return b - kBefore >= 0 && static_cast<std::int64_t>(b) + kAfter <= static_cast<std::int64_t>(length) - 1;
}

// Nearest integer, halves to even, whatever the floating-point rounding mode.
double RoundHalfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  // Ties go to the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) =
  // 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace

TMeanStDev VecMeanStDev(const TSmintV& values) {
  TMeanStDev r;
  const std::size_t n = values.size();
  if (n == 0) return r;
  double sum = 0;
  for (int16_t v : values) sum += v;
  r.Mean = sum / static_cast<double>(n);
  if (n < 2) return r;
  double sq = 0;
  for (int16_t v : values) sq += (v - r.Mean) * (v - r.Mean);
  r.StdDev = std::sqrt(sq / static_cast<double>(n - 1));
  return r;
}

double StdDev(const TSingleV& values) {
  const std::size_t n = values.size();
  if (n < 2) return 0;
  double sum = 0;
  for (float v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  double sq = 0;
  for (float v : values) sq += (v - mean) * (v - mean);
  return std::sqrt(sq / static_cast<double>(n - 1));
}

void GetCorrelationMatrix(const std::vector<TSmintV>& windows, bool lowerOnly, TCorrMatrix& out) {
  out.clear();
  const std::size_t m = windows.size();
  // An empty list, windows shorter than 2 samples and unequal lengths all leave out empty.
  if (m == 0) return;
  const std::size_t len = windows[0].size();
  if (len < 2) return;
  for (const TSmintV& w : windows)
    if (w.size() != len) return;

  std::vector<std::vector<double>> centred(m, std::vector<double>(len));
  std::vector<double> dev(m);
  for (std::size_t i = 0; i < m; ++i) {
    const TMeanStDev ms = VecMeanStDev(windows[i]);
    dev[i] = ms.StdDev;
    for (std::size_t k = 0; k < len; ++k) centred[i][k] = windows[i][k] - ms.Mean;
  }
  out.assign(m, std::vector<double>(m, 0.0));
  const double denom = static_cast<double>(len - 1);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      // Such a pair keeps the 0 from out.assign, and so does the diagonal of a flat window.
      if (dev[i] == 0 || dev[j] == 0) continue;  // a flat window correlates with nothing
      double s = 0;
      const double* a = centred[i].data();
      const double* b = centred[j].data();
      for (std::size_t k = 0; k < len; ++k) s += a[k] * b[k];
      out[i][j] = s / denom / (dev[j] * dev[i]);
    }
  }
  if (!lowerOnly)
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = i + 1; j < m; ++j) out[i][j] = out[j][i];
}

bool TChSSAnalyser::SumPick(const TSmintV& lead, const TIntV& positions, TSmintV& out) {
  std::vector<double> sums(kAveragedLength, 0.0);
  int count = 0;
  for (int b : positions) {
    // Beats too near either end of this lead are skipped, so count can be less than
    // positions.size().
    if (!HasFullWindow(b, lead.size())) continue;
    const int16_t* w = lead.data() + (b - kBefore);
    for (int i = 0; i < kAveragedLength; ++i) sums[i] += w[i];
    ++count;
  }
  if (count == 0) return false;
  out.resize(kAveragedLength);
  for (int i = 0; i < kAveragedLength; ++i)
    out[i] = static_cast<int16_t>(RoundHalfEven(sums[i] / count));
  return true;
}

void TChSSAnalyser::CorrectMPickByCorelation(const TSmintV& lead, TChSSRec& rec) {
  TIntV pos;
  pos.reserve(rec.AveragedPos.size());
  for (int b : rec.AveragedPos)
    if (HasFullWindow(b, lead.size())) pos.push_back(b);
  const int m = static_cast<int>(pos.size());
  // Up to 10 beats, two thirds rounded down to a multiple of 2 are kept; above that, half. For
  // example, 7 gives 4, 10 gives 6 and 11 gives 5.
  const int keep = m <= 10 ? (m / 3) * 2 : m / 2;
  if (keep <= 0) {  // fewer than 3 beats: no choice, the caller falls back to ComplexPos
    rec.AveragedPos.clear();
    return;
  }

  // keep > 0 means m >= 3, so the division by m - 1 below never divides by zero.
  std::vector<TSmintV> windows(m);
  for (int i = 0; i < m; ++i)
    windows[i].assign(lead.begin() + (pos[i] - kBefore), lead.begin() + (pos[i] + kAfter + 1));
  TCorrMatrix r;
  GetCorrelationMatrix(windows, false, r);

  std::vector<double> c(m);
  for (int i = 0; i < m; ++i) {
    double row = 0;
    for (int j = 0; j < m; ++j) row += r[i][j];
    // c[i] is the mean correlation of beat i with the other beats.
    c[i] = (row - 1.0) / (m - 1);  // the diagonal 1 left out; a flat window ranks below all
  }
  // Exchange sort, descending.
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j)
      if (c[j] > c[i]) {
        std::swap(c[i], c[j]);
        std::swap(pos[i], pos[j]);
      }
  // After the descending sort, the first keep positions are the most alike beats; they are then
  // put back in ascending time order.
  pos.resize(keep);
  std::sort(pos.begin(), pos.end());
  rec.AveragedPos = std::move(pos);
}

bool TChSSAnalyser::SumAllPick(const TSmintM& leads, TChSSRec& rec, bool keep, TSmintM& out) {
  out.clear();
  if (leads.empty() || leads[0].empty()) return false;
  out.assign(leads.size(), TSmintV{});
  const std::size_t length = leads[0].size();

  // With keep set and ComplexPos already filled, the earlier positions and choice are reused, and
  // no correlation is redone.
  if (!keep || rec.ComplexPos.empty()) {
    rec.ComplexPos.clear();
    for (int b : rec.RPos)
      if (HasFullWindow(b, length)) rec.ComplexPos.push_back(b);
  }
  if (!keep) {
    rec.AveragedPos = rec.ComplexPos;
    // Lead II chooses; a single-lead matrix chooses on its only lead.
    CorrectMPickByCorelation(leads.size() > leadII ? leads[leadII] : leads[0], rec);
  }
  // When the choice cleared AveragedPos, all full-window beats are averaged instead.
  const TIntV& positions = rec.AveragedPos.empty() ? rec.ComplexPos : rec.AveragedPos;
  // SumPick's result is ignored: a lead in which no position has a full window leaves its out
  // entry empty.
  for (std::size_t l = 0; l < leads.size(); ++l) SumPick(leads[l], positions, out[l]);
  return true;
}

}  // namespace kv
