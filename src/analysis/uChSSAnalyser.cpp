#include "uChSSAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <climits>
#include <cstdlib>
#include <functional>

#include "kv_utils.h"
#include "uChSSMiddleMaker.h"
#include "uFilters.h"
#include "uLeadStrokes.h"
#include "uVectorUtils.h"

namespace kv {

namespace {

using strokes::AddWideBeats;
using strokes::ExactPosition;
using strokes::MedianOf;
using strokes::PairStrokes;
using strokes::QtSamples;
using strokes::SwingAt;

// Working signal of the detector.
constexpr int kLevelWindow = 35;   // level removal, samples
constexpr int kSmoothWindow = 10;  // smoothing, samples
// Adaptive band of the derivative.
constexpr int kBlockSize = 5;
constexpr int kBandWindow = 750;  // 1.5 s
constexpr double kBandFraction = 0.02;
// Detector.
// A fall and a rise further apart than this do not pair: 80 ms, half of a wide (ventricular)
// complex, whose up- and downstroke lie further apart than those of a narrow one.
constexpr int kRunGap = 40;
// A P wave lies within 300 ms (the longest PR interval) before its QRS.
constexpr int kLongestPr = 150;
// The swing check of the beats of one lead.
constexpr double kSwingLeast = 0.05;
constexpr double kSwingMost = 2.0;
// Merging.
constexpr int kGroupDistance = 33;  // 66 ms
// A rhythm is regular when half of its intervals lie within a tenth of the median interval.
constexpr double kRegularSpread = 0.1;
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

// Examination time of a number of samples (2 ms each), negative spans included.
TDateTime SamplesToTime(int64_t samples) {
  const int64_t ms = samples * kMSecPerSample;
  if (ms >= 0 && ms < static_cast<int64_t>(kMSecsPerDay)) return PositionToTime(static_cast<double>(samples));
  return static_cast<double>(ms) / kMSecsPerDay;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

// Keeps one beat of every run of beats closer than kBeatRefractorySpan to the beat kept before them:
// the one with more support (the number of leads that found it), then the larger |amplitude|.
// Positions ascend; support may be empty (all equal).
void KeepOnePerRefractorySpan(TIntV& positions, TIntV& amplitudes, TIntV& support) {
  const size_t n = std::min(positions.size(), amplitudes.size());
  if (support.size() < n) support.assign(n, 1);
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (kept > 0 && static_cast<int64_t>(positions[i]) - positions[kept - 1] < kBeatRefractorySpan) {
      const size_t k = kept - 1;
      const bool better = support[i] != support[k] ? support[i] > support[k]
                                                   : std::abs(amplitudes[i]) > std::abs(amplitudes[k]);
      if (better) {
        positions[k] = positions[i];
        amplitudes[k] = amplitudes[i];
        support[k] = support[i];
      }
      continue;
    }
    positions[kept] = positions[i];
    amplitudes[kept] = amplitudes[i];
    support[kept] = support[i];
    ++kept;
  }
  positions.resize(kept);
  amplitudes.resize(kept);
  support.resize(kept);
}

// A beat that only half of the leads saw (with two leads: one of them), with the two intervals
// around it together no longer than an ordinary interval (with a fifth for the variation of a
// sinus rhythm), and lying where the T wave of the beat before it or the P wave of the beat after
// it lies, splits one beat-to-beat interval in two: a T or a P wave taken for a beat in some leads.
// A true early beat is followed by a longer interval (the compensatory pause), is seen by more
// leads, or, interpolated between two ordinary beats, lies past the T wave and before the P wave
// in two leads at least (one lead alone may be a noisy one).
// Such beats are removed one at a time, the weakest first.
void DropWeakSplittingBeats(TIntV& positions, TIntV& amplitudes, TIntV& support, double half, double ordinary) {
  if (ordinary <= 0) return;
  const double limit = 1.2 * ordinary;
  const int tEnd = QtSamples(static_cast<int>(ordinary));
  for (;;) {
    const size_t n = positions.size();
    size_t worst = n;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (support[i] > half || static_cast<double>(positions[i + 1]) - positions[i - 1] > limit) continue;
      const bool interpolated = support[i] >= 2 && positions[i] - positions[i - 1] > tEnd &&
                                positions[i + 1] - positions[i] > kLongestPr;
      if (interpolated) continue;
      if (worst == n || support[i] < support[worst]) worst = i;
    }
    if (worst == n) return;
    const auto at = static_cast<std::ptrdiff_t>(worst);
    positions.erase(positions.begin() + at);
    amplitudes.erase(amplitudes.begin() + at);
    support.erase(support.begin() + at);
  }
}

// The ordinary beat-to-beat interval of a fragment: the shortest median interval of the leads
// whose beats come regularly (half of the intervals within a tenth of the lead's median, as in a
// sinus rhythm); 0 when no lead with four beats is regular, as in atrial fibrillation. A lead that
// takes T waves for beats is irregular; one that misses beats has a longer median.
double RegularLeadInterval(const TChSSRecArr& leads) {
  double best = 0;
  for (const auto& rec : leads) {
    if (!rec.Valid || rec.RPos.size() < 4) continue;
    TIntV intervals(rec.RPos.size() - 1);
    for (size_t i = 1; i < rec.RPos.size(); ++i) intervals[i - 1] = rec.RPos[i] - rec.RPos[i - 1];
    const int m = MedianOf(intervals);
    if (m <= 0) continue;
    for (auto& v : intervals) v = std::abs(v - m);
    if (MedianOf(intervals) > kRegularSpread * m) continue;
    if (best == 0 || m < best) best = m;
  }
  return best;
}

// The mean beat-to-beat interval. In a regular rhythm (half of the intervals within a tenth of
// the median) an interval of about k times the median holds k - 1 beats that were not found, and
// counts as k intervals; an irregular rhythm (atrial fibrillation) is taken as it is.
double MeanInterval(const TIntV& intervals) {
  const int m = MedianOf(intervals);
  bool regular = m > 0;
  if (regular) {
    TIntV deviations(intervals.size());
    for (size_t i = 0; i < intervals.size(); ++i)
      deviations[i] = static_cast<int32_t>(std::min<int64_t>(std::llabs(static_cast<int64_t>(intervals[i]) - m), INT32_MAX));
    regular = MedianOf(deviations) <= kRegularSpread * m;
  }
  double sum = 0;
  double count = 0;
  for (const int v : intervals) {
    sum += v;
    count += regular ? std::max(1.0, std::floor(static_cast<double>(v) / m + 0.5)) : 1.0;
  }
  return sum / count;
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
  GroupPositionsArr(positions, amplitudes, validLeads, rec, RegularLeadInterval(perLead));

  rec.Valid = rec.Count > 0;
  if (rec.StartPos == rec.EndPos && !leads.empty())
    rec.EndPos = static_cast<int32_t>(leads[0].size()) - 1;
  return rec.Count > 0;
}

bool TChSSAnalyser::CalcArr(const TSmintV& lead, TChSSRec& rec) {
  // A flat lead (not recorded, or computed from leads that were not) has no beats.
  if (std::adjacent_find(lead.begin(), lead.end(), std::not_equal_to<>()) == lead.end()) {
    ClearChSSRec(rec, true);
    return false;
  }
  TSmintV work(lead);
  DeletePermanentLevel(work, kLevelWindow);
  MakeSoftGraphic(work, kSmoothWindow, 0);
  const TSmintV d = ToDerivative(work);
  TIntV lower;
  TIntV upper;
  GetDistribution(d, kBlockSize, kBandWindow, kBandFraction, lower, upper);
  GetRPicksPositions(work, d, rec, kBlockSize, upper, lower);
  TIntV equal(rec.RPos.size(), 1);
  KeepOnePerRefractorySpan(rec.RPos, rec.RAmpl, equal);
  AddWideBeats(work, d, {kBlockSize, &upper, &lower}, rec);
  rec.Count = static_cast<int32_t>(rec.RPos.size());
  CheckSwing(work, rec);
  rec.Valid = rec.Count > 2;
  if (rec.Valid) AnalyseChSSMinMaxDistance(rec);
  return rec.Valid;
}

void TChSSAnalyser::GetRPicksPositions(const TSmintV& signal, const TSmintV& derivative, TChSSRec& rec,
                                       int blockSize, const TIntV& upper, const TIntV& lower) {
  ClearChSSRec(rec, true);
  if (blockSize < 1 || upper.empty() || lower.empty()) return;
  const int n = static_cast<int>(std::min(signal.size(), derivative.size()));
  const TIntV found = PairStrokes(derivative, n, {blockSize, &upper, &lower}, kRunGap);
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

// The size of each beat is the swing of the working signal within 50 ms of it, whichever way the
// complex points: a ventricular beat pointing the other way from the lead's usual R has its lowest
// value near the baseline. Beats whose swing is far from the robust average swing (below 5 % or
// above twice of it) are removed.
void TChSSAnalyser::CheckSwing(const TSmintV& s, TChSSRec& rec) {
  const size_t n = std::min(rec.RPos.size(), rec.RAmpl.size());
  TSmintV swings(n);
  for (size_t i = 0; i < n; ++i) swings[i] = static_cast<int16_t>(std::min(SwingAt(s, rec.RPos[i]), 32767));
  const int m = TChSSMiddleMaker::GetExtMiddleSum(swings, kMiddleBase);
  TIntV positions;
  TIntV amplitudes;
  for (size_t i = 0; i < n; ++i) {
    if (swings[i] < kSwingLeast * m || swings[i] > kSwingMost * m) continue;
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

bool TChSSAnalyser::GroupPositionsArr(TIntV& positions, TIntV& amplitudes, int validLeads, TChSSRec& rec,
                                      double ordinaryInterval) {
  const size_t n = std::min(positions.size(), amplitudes.size());
  if (n == 0) return false;
  SortPicksPosArr(positions, amplitudes);

  // Groups: a position joins the current group when it is at most 66 ms from the group's mean.
  struct TGroup {
    int64_t PosSum = 0;
    int64_t AmplSum = 0;
    int64_t Size = 0;
    int32_t Pos() const { return static_cast<int32_t>(PosSum / Size); }
    int32_t Ampl() const { return static_cast<int32_t>(AmplSum / Size); }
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

  // One complex seen by different leads at different points (the R in some, the S or a notch in
  // others) makes neighbouring groups closer than the heart can beat again: such groups are one
  // beat, supported by all their members, at the place of their largest group.
  struct TCluster {
    int32_t Anchor = 0;  // mean position of the first group
    size_t Core = 0;     // the largest group
    int64_t Size = 0;
  };
  std::vector<TCluster> clusters;
  for (size_t i = 0; i < groups.size(); ++i) {
    const int32_t pos = groups[i].Pos();
    if (clusters.empty() || static_cast<int64_t>(pos) - clusters.back().Anchor >= kBeatRefractorySpan) {
      clusters.push_back({pos, i, 0});
    } else if (groups[i].Size > groups[clusters.back().Core].Size) {
      clusters.back().Core = i;
    }
    clusters.back().Size += groups[i].Size;
  }

  int64_t largest = 0;
  for (const auto& c : clusters) largest = std::max(largest, c.Size);
  const double half = 0.5 * static_cast<double>(std::min<int64_t>(largest, validLeads));
  if (half <= 0) return false;

  TIntV merged;
  TIntV mergedAmpl;
  TIntV support;
  for (size_t i = 0; i < clusters.size(); ++i) {
    const auto size = static_cast<double>(clusters[i].Size);
    const bool last = i + 1 == clusters.size();
    if (last ? size <= half : size < half) continue;
    merged.push_back(groups[clusters[i].Core].Pos());
    mergedAmpl.push_back(groups[clusters[i].Core].Ampl());
    support.push_back(static_cast<int32_t>(std::min<int64_t>(clusters[i].Size, INT32_MAX)));
  }
  KeepOnePerRefractorySpan(merged, mergedAmpl, support);
  DropWeakSplittingBeats(merged, mergedAmpl, support, 0.5 * validLeads, ordinaryInterval);
  SetBeats(rec, std::move(merged), std::move(mergedAmpl));
  AnalyseChSSMinMaxDistance(rec);
  return rec.Count > 0;
}

void TChSSAnalyser::AnalyseChSSMinMaxDistance(TChSSRec& rec) {
  TSmintV rates;
  TIntV intervals;
  for (size_t i = 1; i < rec.RPos.size(); ++i) {
    int64_t interval = static_cast<int64_t>(rec.RPos[i]) - rec.RPos[i - 1];
    if (interval == 0) interval = 1;
    intervals.push_back(static_cast<int32_t>(std::clamp<int64_t>(interval, INT32_MIN, INT32_MAX)));
    rates.push_back(static_cast<int16_t>(std::nearbyint(kRateSamples / static_cast<double>(interval))));
  }
  if (rates.empty()) {
    rec.ChSSMin = rec.ChSSMax = rec.ChSS = 0;
    return;
  }
  const TMinMax mm = FindMinMax(rates);
  rec.ChSSMin = mm.Min;
  rec.ChSSMax = mm.Max;
  rec.ChSS = static_cast<int32_t>(std::nearbyint(kRateSamples / MeanInterval(intervals)));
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
