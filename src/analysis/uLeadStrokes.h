#pragma once
// The beat detector's search in one lead's working signal: the strokes of its derivative beyond an
// adaptive band, the exact position of a complex, and the second look for wider, less steep
// complexes between the beats found. Used by TChSSAnalyser (uChSSAnalyser.cpp) only.
#include "uChSSAnalyser.h"
#include "kv_types.h"

namespace kv::strokes {

// The adaptive band of a derivative: its levels per block of BlockSize samples.
struct TBand {
  int BlockSize;
  const TIntV* Upper;
  const TIntV* Lower;
};

// Highest minus lowest working-signal value within 50 ms of x.
int SwingAt(const TSmintV& s, int x);
int MedianOf(TIntV v);
// Walks the beat to the lowest working-signal sample around x (on ties the later one).
int ExactPosition(const TSmintV& s, int n, int x);
// The detector's scan: a fall of the derivative beyond the band's lower level (an upstroke on the
// screen) and a rise beyond its upper level, at most runGap apart, make a complex at their middle;
// the scan then skips 40 ms. The first and the last 100 ms are left out.
TIntV PairStrokes(const TSmintV& d, int n, const TBand& band, int runGap);
// Samples from a beat to the end of its T wave at the beat-to-beat interval rr before it.
int QtSamples(int rr);
// The second look for beats (see kSecondBand in uLeadStrokes.cpp) after every beat of rec, from the
// end of its T wave up to the refractory span before the next beat (or the end of the lead): the
// complex there whose swing is at least half of the median swing of the beats, and stands out of
// the lead's background, is added, and the look goes on after it (a run of premature beats). rec
// holds the ascending beats the band found; with fewer than two nothing is added.
void AddWideBeats(const TSmintV& s, const TSmintV& d, const TBand& band, TChSSRec& rec);

}  // namespace kv::strokes
