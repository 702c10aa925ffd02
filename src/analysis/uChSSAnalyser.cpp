#include "uChSSAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "kv_utils.h"
#include "uChSSMiddleMaker.h"
#include "uFilters.h"
#include "uVectorUtils.h"

namespace kv {

namespace {

// Working signal of the detector.
constexpr int kLevelWindow = 35;   // level removal, samples
constexpr int kSmoothWindow = 10;  // smoothing, samples
// Adaptive band of the derivative.
constexpr int kBlockSize = 5;
constexpr int kBandWindow = 750;  // 1.5 s
constexpr double kBandFraction = 0.02;
// Detector.
constexpr int kScanMargin = 50;  // samples left out at either end
constexpr int kRunGap = 20;      // a fall and a rise further apart than this do not pair
constexpr int kRefractory = 20;  // 40 ms after a beat
constexpr int kPeakWalk = 20;    // how far the exact position may walk downhill
constexpr int kPeakLeft = 7;     // the minimum search covers at least x-7..x+5
constexpr int kPeakRight = 5;
// Merging.
constexpr int kGroupDistance = 33;  // 66 ms
constexpr int kMiddleBase = 3;
constexpr double kRateSamples = 30000.0;  // 60 s x 500 samples per second

size_t Idx(int i) {
  return static_cast<size_t>(i);
}

void SetBeats(TChSSRec& rec, TIntV positions, TIntV amplitudes) {
  rec.RPos = std::move(positions);
  rec.RAmpl = std::move(amplitudes);
  rec.Count = static_cast<int32_t>(rec.RPos.size());
}

// Band at position p; positions past the last entry use the last one.
int Band(const TIntV& band, int p, int blockSize) {
  return band[std::min(Idx(p / blockSize), band.size() - 1)];
}

// Walks the beat to the lowest working-signal sample around x (on ties the later one).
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

// Examination time of a number of samples (2 ms each), negative spans included.
TDateTime SamplesToTime(int64_t samples) {
  const int64_t ms = samples * kMSecPerSample;
  if (ms >= 0 && ms < static_cast<int64_t>(kMSecsPerDay)) return PositionToTime(static_cast<double>(samples));
  return static_cast<double>(ms) / kMSecsPerDay;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

TChSSRec CreateCopy(const TChSSRec& rec) {
  return rec;  // the arrays are values: the copy owns its own
}

void TChSSAnalyser::ClearChSSRec(TChSSRec& rec, bool keepRange) {
  rec.Count = 0;
  rec.RPos.clear();
  rec.RAmpl.clear();
  rec.ChSS = 0;
  rec.ChSSMin = 0;
  rec.ChSSMax = 0;
  rec.Reserved = 0;
  rec.Valid = false;
  if (!keepRange) {
    rec.StartPos = 0;
    rec.EndPos = 0;
  }
}

bool TChSSAnalyser::FindChSSEx(const TSmintM& leads, TChSSRec& rec, int leadCount) {
  const size_t used = std::min(leads.size(), static_cast<size_t>(std::max(leadCount, 0)));
  TChSSRecArr perLead(used);
  for (size_t i = 0; i < used; ++i) CalcArr(leads[i], perLead[i]);

  ClearChSSRec(rec, true);
  TIntV positions;
  TIntV amplitudes;
  int validLeads = 0;
  for (const auto& r : perLead) {
    if (!r.Valid) continue;
    ++validLeads;
    positions.insert(positions.end(), r.RPos.begin(), r.RPos.end());
    amplitudes.insert(amplitudes.end(), r.RAmpl.begin(), r.RAmpl.end());
  }
  GroupPositionsArr(positions, amplitudes, validLeads, rec);

  rec.Valid = rec.Count > 0;
  if (rec.StartPos == rec.EndPos && !leads.empty())
    rec.EndPos = static_cast<int32_t>(leads[0].size()) - 1;
  return rec.Count > 0;
}

bool TChSSAnalyser::CalcArr(const TSmintV& lead, TChSSRec& rec) {
  TSmintV work(lead);
  DeletePermanentLevel(work, kLevelWindow);
  MakeSoftGraphic(work, kSmoothWindow, 0);
  const TSmintV d = ToDerivative(work);
  TIntV lower;
  TIntV upper;
  GetDistribution(d, kBlockSize, kBandWindow, kBandFraction, lower, upper);
  GetRPicksPositions(work, d, rec, kBlockSize, upper, lower);
  CheckAmplitude(rec);
  rec.Valid = rec.Count > 2;
  if (rec.Valid) AnalyseChSSMinMaxDistance(rec);
  return rec.Valid;
}

void TChSSAnalyser::GetRPicksPositions(const TSmintV& signal, const TSmintV& derivative, TChSSRec& rec,
                                       int blockSize, const TIntV& upper, const TIntV& lower) {
  ClearChSSRec(rec, true);
  if (blockSize < 1 || upper.empty() || lower.empty()) return;
  const int n = static_cast<int>(std::min(signal.size(), derivative.size()));
  const auto& d = derivative;
  auto lo = [&](int p) { return Band(lower, p, blockSize); };
  auto up = [&](int p) { return Band(upper, p, blockSize); };

  TIntV found;
  const int end = n - 1 - kScanMargin;
  int fall = 0;  // steepest fall of the current run (an upstroke on the screen); 0 = none
  int rise = 0;  // steepest rise (a downstroke on the screen)
  int p = kScanMargin;
  for (;;) {
    while (p < end && lo(p) < d[Idx(p)] && d[Idx(p)] < up(p)) ++p;
    if (p >= end) break;
    if ((rise > 0 && p - rise > kRunGap) || (fall > 0 && p - fall > kRunGap)) {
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
  if (found.empty()) return;

  TIntV positions(found.size());
  TIntV amplitudes(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    positions[i] = ExactPosition(signal, n, found[i]);
    amplitudes[i] = signal[Idx(positions[i])];
  }
  for (size_t i = positions.size() - 1; i > 0; --i) {
    if (positions[i] != positions[i - 1]) continue;
    positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(i));
    amplitudes.erase(amplitudes.begin() + static_cast<std::ptrdiff_t>(i));
  }
  SetBeats(rec, std::move(positions), std::move(amplitudes));
}

void TChSSAnalyser::CheckAmplitude(TChSSRec& rec) {
  const size_t n = std::min(rec.RPos.size(), rec.RAmpl.size());
  TSmintV amps(n);
  for (size_t i = 0; i < n; ++i) amps[i] = static_cast<int16_t>(rec.RAmpl[i]);
  const int m = TChSSMiddleMaker::GetExtMiddleSum(amps, kMiddleBase);
  const double least = std::abs(0.05 * m);
  const double most = std::abs(2.0 * m);
  TIntV positions;
  TIntV amplitudes;
  for (size_t i = 0; i < n; ++i) {
    const double a = std::abs(static_cast<double>(rec.RAmpl[i]));
    if (a < least || a > most) continue;
    positions.push_back(rec.RPos[i]);
    amplitudes.push_back(rec.RAmpl[i]);
  }
  SetBeats(rec, std::move(positions), std::move(amplitudes));
}

void TChSSAnalyser::SortPicksPosArr(TIntV& positions, TIntV& amplitudes) {
  const size_t n = std::min(positions.size(), amplitudes.size());
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t m = i;
    for (size_t j = i + 1; j < n; ++j)
      if (positions[j] < positions[m]) m = j;
    if (m == i) continue;
    std::swap(positions[i], positions[m]);
    std::swap(amplitudes[i], amplitudes[m]);
  }
}

bool TChSSAnalyser::GroupPositionsArr(TIntV& positions, TIntV& amplitudes, int validLeads, TChSSRec& rec) {
  const size_t n = std::min(positions.size(), amplitudes.size());
  if (n == 0) return false;
  SortPicksPosArr(positions, amplitudes);

  struct TGroup {
    int64_t PosSum = 0;
    int64_t AmplSum = 0;
    int64_t Size = 0;
  };
  std::vector<TGroup> groups(1);
  for (size_t i = 0; i < n; ++i) {
    TGroup* g = &groups.back();
    if (g->Size > 0 && std::llabs(positions[i] - g->PosSum / g->Size) > kGroupDistance) {
      groups.emplace_back();
      g = &groups.back();
    }
    g->PosSum += positions[i];
    g->AmplSum += amplitudes[i];
    ++g->Size;
  }
  int64_t largest = 0;
  for (const auto& g : groups) largest = std::max(largest, g.Size);
  const double half = 0.5 * static_cast<double>(std::min<int64_t>(largest, validLeads));
  if (half <= 0) return false;

  TIntV merged;
  TIntV mergedAmpl;
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto size = static_cast<double>(groups[i].Size);
    const bool last = i + 1 == groups.size();
    if (last ? size <= half : size < half) continue;
    merged.push_back(static_cast<int32_t>(groups[i].PosSum / groups[i].Size));
    mergedAmpl.push_back(static_cast<int32_t>(groups[i].AmplSum / groups[i].Size));
  }
  SetBeats(rec, std::move(merged), std::move(mergedAmpl));
  AnalyseChSSMinMaxDistance(rec);
  return rec.Count > 0;
}

void TChSSAnalyser::AnalyseChSSMinMaxDistance(TChSSRec& rec) {
  TSmintV rates;
  for (size_t i = 1; i < rec.RPos.size(); ++i) {
    int64_t interval = static_cast<int64_t>(rec.RPos[i]) - rec.RPos[i - 1];
    if (interval == 0) interval = 1;
    rates.push_back(static_cast<int16_t>(std::nearbyint(kRateSamples / static_cast<double>(interval))));
  }
  if (rates.empty()) {
    rec.ChSSMin = rec.ChSSMax = rec.ChSS = 0;
    return;
  }
  const TMinMax mm = FindMinMax(rates);
  rec.ChSSMin = mm.Min;
  rec.ChSSMax = mm.Max;
  rec.ChSS = TChSSMiddleMaker::GetExtMiddleSum(rates, kMiddleBase);
}

bool TChSSAnalyser::ExtractRhythms(const TChSSRec& rec, TRhythmPointV& points) {
  if (rec.ChSS <= 0) return false;
  // A fifth of the average beat-to-beat interval: changes smaller than it divide to 0.
  const auto q = static_cast<int>(std::nearbyint(12.0 / rec.ChSS * kSamplesPerSecond));
  if (q <= 0) return false;
  const TIntV d1 = ToDerivative(rec.RPos);
  TIntV d2 = ToDerivative(d1);
  DevideVec(d2, q);

  const size_t kept = points.size();
  size_t count = kept;
  auto record = [&](int j, int k) {
    if (count == points.size()) points.resize(points.size() + 100);
    TRhythmPoint& pt = points[count++];
    pt = TRhythmPoint{};
    // Examination positions fit 32 bits; for nonsense input the sums keep their low 32 bits.
    pt.StartPos = static_cast<int32_t>(static_cast<int64_t>(rec.StartPos) + rec.RPos[Idx(j - 1)]);
    pt.EndPos = static_cast<int32_t>(static_cast<int64_t>(rec.StartPos) + rec.RPos[Idx(k - 1)]);
    pt.Time = -SamplesToTime(static_cast<int64_t>(rec.EndPos) - pt.StartPos);
  };

  const int n = static_cast<int>(d2.size());
  int j = 2;
  while (j < n) {
    const int sj = Sign(d2[Idx(j)]);
    if (sj == 0) {
      ++j;
      continue;
    }
    int next = j + 2 + 1;  // when neither of the next two beats answers
    for (int k = j + 1; k <= j + 2 && k < n; ++k) {
      const int sk = Sign(d2[Idx(k)]);
      if (sk == 0) continue;
      if (sk == sj) {
        next = k;
      } else {
        record(j, k);
        next = k + 1;
      }
      break;
    }
    j = next;
  }
  points.resize(count);
  return count > kept;
}

}  // namespace kv
