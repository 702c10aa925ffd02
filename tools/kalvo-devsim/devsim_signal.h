#pragma once
// Where the simulated devices take their ECG from: a CSV recording (12 ";"-separated integer
// columns, played in a loop) or a built-in synthetic 12-lead ECG at 500 samples per second.
// Values are the file's (or the synthetic) values; each device applies its own sign convention.
#include <array>
#include <cstdint>
#include <string>

#include "kv_types.h"

namespace devsim {

class TSignalSource {
 public:
  // Reads the recording (throws kv::EKvException with the reason when it cannot be played).
  explicit TSignalSource(const std::string& csvFile);
  // The built-in synthetic ECG.
  TSignalSource();

  // The next sample moment of the 12 leads (lead order I, II, III, aVR, aVL, aVF, V1..V6).
  std::array<int16_t, 12> Next();
  // The synthetic value of one lead at one sample index (what Next gives for that moment).
  static int16_t Synthetic(int lead, uint64_t index);
  // Back to the first sample moment.
  void Rewind() { FIndex = 0; }

 private:
  kv::TSmintM FRows;  // [lead][sample]; empty for the synthetic signal
  uint64_t FIndex = 0;
};

}  // namespace devsim
