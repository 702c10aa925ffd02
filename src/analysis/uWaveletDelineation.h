#pragma once
// Second recognition method for averaged complexes: multiscale wavelet delineation of the P wave,
// the QRS complex and the T wave, after
//   J. P. Martínez, R. Almeida, S. Olmos, A. P. Rocha, P. Laguna, "A wavelet-based ECG
//   delineator: evaluation on standard databases", IEEE Trans. Biomed. Eng. 51(4):570-581, 2004.
// The complex (500 samples per second, R peak at its centre) is decomposed by the à-trous
// algorithm with the quadratic-spline wavelet; the paper's scales 2^1..2^5 (at 250 Hz) are the
// levels 2..6 here (at 500 Hz), which keep their frequency bands. Wave boundaries are found where
// the transform falls below a fraction of the modulus maximum of the wave's outer slope, as the
// paper describes. uWaveletDelineation.cpp lists which constants come from the paper.
#include <array>
#include <span>
#include <vector>

#include "kv_types.h"
#include "uRecognTypes.h"

namespace kv {

// The transform of one complex: W[k] for levels 1..kWaveletLevels (W[0] unused), each aligned so
// that W[k][i] is the smoothed slope of the complex around sample i (half a sample later), in
// the upward-positive polarity (the complex's sample values negated).
inline constexpr int kWaveletLevels = 6;
struct TWaveletTransform {
  std::array<std::vector<float>, kWaveletLevels + 1> W;
};
TWaveletTransform WaveletTransform(const TSmintV& complex);

// Sample indexes of the boundaries found in one complex; -1 where a wave or point was not found.
struct TWaveletMarks {
  int POn = -1, POff = -1;
  int QRSOn = -1, QRSOff = -1;
  // QRS waves in time order with their peaks and ends; Upward tells the wave's direction.
  struct TWave {
    int Peak = 0;
    int End = 0;
    bool Upward = false;
  };
  std::vector<TWave> Waves;
  int TOn = -1, TOff = -1;
  int Isoline = 0;  // level (sample counts) just before the QRS onset
};

// Delineates one complex whose R peak (the averaging fiducial) is at center; chss is the heart
// rate (beats per minute, 75 assumed when not positive). QRSOn < 0 when no QRS was found.
TWaveletMarks WaveletDelineate(const TSmintV& complex, int center, int chss);

// Fills the points of one lead from its marks as the rule-based steps do (TCenter, PEnd,
// QRSOnset, the wave ends, Flags, JPoint at the QRS end, IPoint, TEnd, Isoline); points.Center
// must be set. False when no QRS was found (points untouched).
bool PointsFromMarks(const TWaveletMarks& marks, TWavePoints& points, int chss);

// WaveletDelineate and PointsFromMarks of one lead alone.
bool RecognizeByWavelets(const TSmintV& complex, TWavePoints& points, int chss);

// Boundaries common to the leads of one snapshot (sample indexes of complexes that share their
// R peak): the earliest QRS onset, the latest QRS end and the latest T end that enough other
// leads confirm (see uWaveletDelineation.cpp); -1 where too few leads agree.
struct TMultileadBounds {
  int QRSOn = -1, QRSOff = -1, TOff = -1;
};
TMultileadBounds MultileadBounds(const std::vector<const TWaveletMarks*>& leads);

// The leads whose boundaries are evidence of their own for MultileadBounds: of the recorded
// leads (the others are computed from two limb leads and repeat their boundaries), those whose
// complex carries a signal, i.e. is neither flat nor a scaled copy of a lead taken before it (a
// recording of fewer leads fills the missing columns with zeros or copies). Empty complexes are
// skipped.
std::vector<int> EvidenceLeads(const TSmintM& complexes, std::span<const int> recorded);

// Bounds the marks of one lead by the common boundaries: an onset before the common onset or
// an end after the common end is an outlier of this lead and moves to the common one (the QRS
// waves outside the new span are dropped); a lead without a T end takes the common one.
void ConstrainToMultilead(TWaveletMarks& marks, const TMultileadBounds& bounds);

}  // namespace kv
