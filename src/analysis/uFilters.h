#pragma once
// ECG filters: one lead's 16-bit samples cleaned in place.
//
// TransrormationOfArr is the entry point for filtering a block: suppression of the low band
// (baseline wander) and of the mains band in one spectral pass (DFT, zeroed bins, inverse DFT),
// then moving-average smoothing. Neither step marks the block's edges: the spectral pass runs
// over the block extended by its mirror image at each end, and the smoothing window shrinks
// towards the ends. DeletePermanentLevel and MakeSoftGraphic are the time-domain
// routines that the analysis code also calls directly.
//
// Every routine keeps no state between calls and is safe to call from several threads at once
// on different arrays. Bad arguments never raise: the routine leaves the data as it is.
// Integer divisions truncate toward zero; real values become integers by rounding to nearest
// with halves to even. Results beyond the 16-bit range are clamped to it.
#include "kv_filteropts.h"
#include "kv_types.h"

namespace kv {

// Sampling rate that the frequency-to-bin conversion uses.
inline constexpr float kFilterSampleRate = 500.0f;

// Filters one lead in place according to opts (the length does not change): the DFT over the
// block extended by at least 256 samples on each side (the power of two at or above the length,
// doubled while it leaves less), the extension being the block's mirror image about its end
// sample (x[-k] = x[k], x[len-1+k] = x[len-1-k]) tilted by the baseline's slope s at that end:
// + s * 500 * (1 - e^(-k/250)), s being the difference of the medians of the outer and the inner
// half-second at that end per sample (0 for a block shorter than a second); then the smoothing,
// its centred window cut symmetrically around each sample near the ends.
void TransrormationOfArr(TSmintV& values, const TFilterOpts& opts);

// Forward DFT of (re, im) in place: X[k] = sum x[n] * e^(-2*pi*i*k*n/N), natural order.
// N is the length of im; re of another length is left as it is.
void FastFurieTransformation(TSingleV& re, TSingleV& im);

// Inverse DFT of (re, im) in place: x[n] = (1/N) * sum X[k] * e^(+2*pi*i*k*n/N); every result
// (real and imaginary part) is rounded to the nearest integer and kept as a float.
// N is the length of re; im of another length is left as it is.
void InvertFurieTransformation(TSingleV& re, TSingleV& im);

// Zeroes, in place, the bins that opts selects (low band from bin 0, mains band around
// MainsFreq), each together with its mirror bin N-k. Bins beyond 0..N-1 are skipped.
// re and im of different lengths are left as they are.
void SpectrumTransformation(TSingleV& re, TSingleV& im, const TFilterOpts& opts);

// Removes the slowly varying level: every sample minus the mean of the trailing window of
// `window` samples (the first and the last window at the edges). Fewer samples than the window,
// or a window below 1, leave the array as it is.
void DeletePermanentLevel(TSmintV& values, int window);

// Centred moving average over `window` samples, the edges taking the mean of the first and of
// the last window. lastIndex = 0 smooths the whole array; otherwise only samples
// 0..min(lastIndex, length-1) take part and the rest is left as it is. A window below 2, or fewer
// samples than the window, leave the array as it is.
void MakeSoftGraphic(TSmintV& values, int window, int lastIndex = 0);

}  // namespace kv
