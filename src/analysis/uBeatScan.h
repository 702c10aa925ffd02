#pragma once
// Beats of a whole recording, found window by window as the examination-wide rhythm pass does it.
#include "kv_types.h"

namespace kv {

constexpr int kBeatScanWindow = 7500;  // 15 s
constexpr int kBeatScanStep = 6000;    // 12 s: neighbouring windows overlap by 3 s
constexpr int kBeatScanMargin = 750;   // half of the overlap

// Runs TChSSAnalyser::FindChSSEx over every lead of the matrix in windows of kBeatScanWindow
// samples starting every kBeatScanStep samples (a final shorter window is analysed as it is).
// Each window contributes only the beats of its own share, from its start + kBeatScanMargin
// (0 for the first window) up to, not including, the next window's start + kBeatScanMargin (the
// end of the recording for the last window), so every beat is listed once. Result: ascending
// sample indexes in the recording; empty for an empty matrix or one without beats.
TIntV FindBeatsInRecording(const TSmintM& leads);

}  // namespace kv
