#pragma once
// Measurement of one fragment of a 12-lead recording, as a snapshot measures it: filtering of the
// recorded leads, derived leads, beats, averaged complexes and wave recognition. Used by the
// command-line analyser; the result can be written as one JSON object.
#include <string>

#include "kv_types.h"
#include "uChSSAnalyser.h"
#include "uRecognTypes.h"

namespace kv {

class TCorrelator;

// Longest fragment measured at once (15 s).
inline constexpr int kMeasureMaxLength = 7500;

struct TMeasureResult {
  int Start = 0;        // first sample of the fragment in the recording
  int Length = 0;       // samples measured
  TChSSRec Rec;         // beats of the fragment (positions from the fragment's start)
  TSmintM Complexes;    // averaged complex per lead (empty for a lead without one)
  TFRD FRD{};           // recognition result with the rates
};

// Measures samples start .. start+length-1 of a 12-lead matrix (length cut at the recording's
// end). EConvertError when the matrix is not 12 leads of equal, non-zero length, when start lies
// outside it or when length is not 1..kMeasureMaxLength. correlator may be null.
TMeasureResult MeasureFragment(const TSmintM& leads, int start, int length,
                               const TCorrelator* correlator);

// {"ChSS":..,"ChSSMin":..,"ChSSMax":..,"Alpha":..,"beats":[positions in the recording],
//  "leads":[{"name":"I","Points":{..},"Measures":{..}}, ..]}: times in seconds, amplitudes in
// tenths of a millivolt, Isoline in sample counts.
std::string MeasureResultToJson(const TMeasureResult& result);

}  // namespace kv
