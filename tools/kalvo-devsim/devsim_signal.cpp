#include "devsim_signal.h"

#include <cmath>

#include <algorithm>

#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_utils.h"
#include "uChSSAnalyser.h"

namespace devsim {
namespace {

// One beat of 0.8 s (75 per minute) as the sum of Gaussian waves, in millivolts along a frontal
// axis; R is the tall one. Values follow the display convention: upward waves are negative counts.
double BeatShape(double t) {
  struct TWave {
    double centre, width, height;
  };
  static constexpr TWave kWaves[] = {
      {0.10, 0.020, 0.15},   // P
      {0.185, 0.008, -0.10}, // Q
      {0.20, 0.010, 1.10},   // R
      {0.218, 0.009, -0.25}, // S
      {0.42, 0.045, 0.30},   // T
  };
  double v = 0;
  for (const TWave& w : kWaves) {
    const double x = (t - w.centre) / w.width;
    v += w.height * std::exp(-0.5 * x * x);
  }
  return v;
}

constexpr double kCountsPerMv = 200.0;
constexpr int kBeatSamples = 400;
// Projection of the beat on the recorded leads I, III and V1..V6.
constexpr double kLeadI = 0.6, kLeadIII = 0.5;
constexpr double kChest[6] = {-0.5, -0.2, 0.4, 1.1, 1.3, 0.9};

int16_t Counts(double mv) { return static_cast<int16_t>(std::lround(-mv * kCountsPerMv)); }

// Beats (sample indexes in rows) of rows from..from+7500 (cut at the end).
kv::TIntV BeatsOf(const kv::TSmintM& rows, size_t from) {
  const size_t to = std::min(rows[0].size(), from + 7500);
  kv::TSmintM part(rows.size());
  for (size_t lead = 0; lead < rows.size(); ++lead) part[lead].assign(rows[lead].begin() + from, rows[lead].begin() + to);
  kv::TChSSRec rec;
  kv::TChSSAnalyser::FindChSSEx(part, rec, static_cast<int>(part.size()));
  kv::TIntV beats;
  for (const int32_t r : rec.RPos) beats.push_back(static_cast<int32_t>(from) + r);
  return beats;
}

}  // namespace

TLoopSpan BeatAlignedLoop(const kv::TSmintM& rows) {
  const int32_t length = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  const TLoopSpan whole{0, length};
  if (length < 2000) return whole;
  const kv::TIntV first = BeatsOf(rows, 0);
  const kv::TIntV last = BeatsOf(rows, rows[0].size() > 7500 ? rows[0].size() - 7500 : 0);
  if (first.size() < 3 || last.size() < 3) return whole;
  const int32_t rr = first[1] - first[0];
  if (rr < 150 || rr > 1000) return whole;  // 30 to 200 per minute
  // Half-way between the T end (about 0.42 s after R) and the next P onset (about 0.2 s before
  // the next R): the isoline, where the two ends join without a step in any wave.
  const int32_t phase = std::clamp((rr + 110) / 2, rr / 2, rr - 50);
  TLoopSpan span{first[0] + phase, 0};
  for (auto it = last.rbegin(); it != last.rend(); ++it)
    if (*it + phase < length) {
      span.End = *it + phase;
      break;
    }
  if (span.End - span.Begin < 2 * rr) return whole;
  return span;
}

TSignalSource::TSignalSource() = default;

TSignalSource::TSignalSource(const std::string& csvFile) {
  FRows = kv::ReadCSV(csvFile, false);
  if (FRows.size() < 12 || FRows[0].empty()) {
    throw kv::EKvException(kv::Format("%s: a recording needs 12 columns and at least one row", csvFile.c_str()));
  }
  FRows.resize(12);
  FLoop = BeatAlignedLoop(FRows);
}

int16_t TSignalSource::Synthetic(int lead, uint64_t index) {
  const double t = static_cast<double>(index % kBeatSamples) / 500.0;
  const double beat = BeatShape(t);
  const int32_t one = Counts(beat * kLeadI);
  const int32_t three = Counts(beat * kLeadIII);
  const int32_t two = one + three;
  switch (lead) {
    case kv::leadI: return static_cast<int16_t>(one);
    case kv::leadII: return static_cast<int16_t>(two);
    case kv::leadIII: return static_cast<int16_t>(three);
    case kv::leadAVR: return static_cast<int16_t>(-((two + one) / 2));
    case kv::leadAVL: return static_cast<int16_t>((one - three) / 2);
    case kv::leadAVF: return static_cast<int16_t>((two + three) / 2);
    default: return Counts(beat * kChest[(lead - kv::leadV1) % 6]);
  }
}

std::array<int16_t, 12> TSignalSource::Next() {
  std::array<int16_t, 12> out{};
  if (FRows.empty()) {
    for (int lead = 0; lead < 12; ++lead) out[lead] = Synthetic(lead, FIndex);
  } else {
    const auto loop = static_cast<uint64_t>(FLoop.End - FLoop.Begin);
    const size_t row = static_cast<size_t>(FLoop.Begin) + static_cast<size_t>(FIndex % loop);
    for (int lead = 0; lead < 12; ++lead) out[lead] = FRows[lead][row];
  }
  ++FIndex;
  return out;
}

}  // namespace devsim
