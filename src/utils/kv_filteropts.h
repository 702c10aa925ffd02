#pragma once
// Settings of the ECG filters: a plain value record that its user owns and passes by reference.
// Filled from the configuration by TKVConfig::PrepareFilterOpts; a user that must keep its own
// settings (a snapshot) keeps a copy.
#include <cstdint>

namespace kv {

struct TFilterOpts {
  bool UseFilter = true;     // master switch: false means no filter runs at all
  bool UseLF = true;         // suppression of the low band (baseline wander)
  float LFCutoff = 0.8f;     // Hz, upper edge of the suppressed low band
  bool UseMains = true;      // suppression of the mains band
  int32_t MainsFreq = 50;    // Hz, centre of the suppressed mains band
  float MainsDif = 1.0f;     // Hz, half-width of the suppressed mains band
  bool UseSmoothing = true;  // moving-average smoothing
  int32_t SmoothWindow = 12; // samples, width of the moving-average window
};

}  // namespace kv
