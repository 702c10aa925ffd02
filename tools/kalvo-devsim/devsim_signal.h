#pragma once
// Where the simulated devices take their ECG from: a CSV recording (12 ";"-separated integer
// columns, played in a loop) or a built-in synthetic 12-lead ECG at 500 samples per second.
// An ECG recording loops at whole beats (BeatAlignedLoop): played from its end straight back to
// its first sample, a recording that begins or ends inside a beat would put a cut complex and a
// premature beat into every turn, which no patient has.
// Values are the file's (or the synthetic) values; each device applies its own sign convention.
#include <array>
#include <cstdint>
#include <string>

#include "kv_types.h"

namespace devsim {

// The rows a recording plays in its loop: Begin..End-1.
struct TLoopSpan {
  int32_t Begin = 0;
  int32_t End = 0;
};
// The loop of an ECG recording ([lead][row]): from a point of the isoline after its first beat
// to the same point after a later beat, so that the beat-to-beat interval across the joint is
// the first one's; the whole recording when fewer than three beats are found at either end (a
// test pattern, a recording of a few seconds).
TLoopSpan BeatAlignedLoop(const kv::TSmintM& rows);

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
  TLoopSpan FLoop;
  uint64_t FIndex = 0;
};

}  // namespace devsim
