#include "devsim_signal.h"

#include <cmath>

#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_utils.h"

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

}  // namespace

TSignalSource::TSignalSource() = default;

TSignalSource::TSignalSource(const std::string& csvFile) {
  FRows = kv::ReadCSV(csvFile, false);
  if (FRows.size() < 12 || FRows[0].empty()) {
    throw kv::EKvException(kv::Format("%s: a recording needs 12 columns and at least one row", csvFile.c_str()));
  }
  FRows.resize(12);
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
    const size_t row = FIndex % FRows[0].size();
    for (int lead = 0; lead < 12; ++lead) out[lead] = FRows[lead][row];
  }
  ++FIndex;
  return out;
}

}  // namespace devsim
