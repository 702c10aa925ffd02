#pragma once
// Measurement of one fragment of a 12-lead recording, as a snapshot measures it: filtering of the
// recorded leads, derived leads, beats, averaged complexes and wave recognition. Used by the
// command-line analyser; the result can be written as one JSON object.
#include <string>

#include "kv_types.h"
#include "uChSSAnalyser.h"
#include "uPhoto.h"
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
  IPhoto Photo;         // the calculated snapshot of the fragment
};

// Measures samples start .. start+length-1 of a 12-lead matrix (length cut at the recording's
// end) through a snapshot: raw samples, default filter settings, calculated on the calling thread. EConvertError when the matrix is not 12 leads of equal, non-zero length, when start lies
// outside it or when length is not 1..kMeasureMaxLength. correlator may be null.
TMeasureResult MeasureFragment(const TSmintM& leads, int start, int length,
                               const TCorrelator* correlator);

// {"ChSS":..,"ChSSMin":..,"ChSSMax":..,"Alpha":..,"beats":[positions in the recording],
//  "leads":[{"name":"I","Points":{..},"Measures":{..}}, ..]}: times in seconds, amplitudes in
// tenths of a millivolt, Isoline in sample counts.
std::string MeasureResultToJson(const TMeasureResult& result);

// ST levels of every lead of current relative to reference, with the alarm state of each lead
// (values relative to the reference, limits of opts around 0):
// {"reference":{"start":..,"length":..,"ChSS":..},"current":{..},
//  "limits":{"JUpper":..,"JLower":..,"IUpper":..,"ILower":..,"JUpEnable":..,..},
//  "leads":[{"name":"I","StJ":..,"StI":..,"RefStJ":..,"RefStI":..,"alarm":0..3,"alarmJ":bool,
//  "alarmI":bool}, ..]}; ST in tenths of a millivolt.
std::string StComparisonToJson(const TMeasureResult& reference, const TMeasureResult& current,
                               const TSTAlarmOpts& opts);

}  // namespace kv
