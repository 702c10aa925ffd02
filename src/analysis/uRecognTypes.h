#pragma once
// Result records of the wave recognition of averaged complexes and its options.
//
// TFRD is stored byte for byte in the recognition blob (2336 bytes, little-endian), so the three
// records keep a fixed standard layout: every field, spare included, stays in its place.
// Durations are in seconds, amplitudes in tenths of a millivolt (positive upward), point times in
// seconds from the P onset (from the R peak when no P wave was found).
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kv {

inline constexpr int kRecognLeadCount = 12;

// Durations and amplitudes of one lead.
struct TWaveMeasures {
  float LenP = 0;    // P duration
  float LenPQ = 0;   // P onset to QRS onset
  float LenQ = 0;
  float LenR = 0;
  float LenS = 0;
  float LenR2 = 0;   // R'
  float LenS2 = 0;   // S'
  float LenT = 0;    // point I to T end
  float LenQT = 0;   // QRS onset to T end; 0 without a T end
  float Spare1 = 0;
  float LenQRS = 0;  // LenQ + LenR + LenS
  float AmplP = 0;
  float Spare2 = 0;
  float AmplQ = 0;
  float AmplR = 0;
  float AmplS = 0;
  float AmplR2 = 0;
  float AmplS2 = 0;
  float AmplJ = 0;   // level at the J point
  float AmplST = 0;  // level at point I
  float AmplT = 0;
  float AmplQRS = 0; // R against the deeper of Q and S (QrsSwing)
  float Spare3 = 0;
  float Spare4 = 0;
  bool operator==(const TWaveMeasures&) const = default;
};

// Flags bits of TWavePoints.
enum : int32_t {
  kWaveQ = 2,
  kWaveR = 4,
  kWaveS = 8,
  kWaveR2 = 16,
  kWaveS2 = 32,
  kWaveT = 64,
};

// Recognised points of one lead.
struct TWavePoints {
  int32_t Center = 0;    // sample index of the R peak in the complex
  float TCenter = 0;     // time of Center; 0 without a P wave
  float PEnd = 0;
  float QRSOnset = 0;
  float QEnd = 0;
  float REnd = 0;
  float SEnd = 0;
  float R2End = 0;
  float S2End = 0;
  float JPoint = 0;
  float IPoint = 0;      // ST measuring point
  float TEnd = 0;
  float PPeak = 0;
  float QPeak = 0;
  float RPeak = 0;
  float SPeak = 0;
  float R2Peak = 0;
  float S2Peak = 0;
  float TPeak = 0;
  int32_t Flags = 0;     // kWaveQ | kWaveR | ...
  std::array<char, 8> QRSType{};  // letter pattern, zero-filled
  int32_t Isoline = 0;   // isoline level in sample counts
  int32_t Lead = 0;      // lead index 0-11
  bool operator==(const TWavePoints&) const = default;
};

// Recognition result of one snapshot (twelve leads together).
struct TFRD {
  std::array<TWaveMeasures, kRecognLeadCount> Measures{};
  std::array<TWavePoints, kRecognLeadCount> Points{};
  int32_t ChSS = 0;      // beats per minute
  int32_t ChSSMin = 0;
  int32_t ChSSMax = 0;
  float SPS = 0;         // QT of lead II in percent of the beat interval
  int32_t Alpha = 0;     // electrical axis, degrees
  int32_t Spare1 = 0;
  bool SPSAltNorm = false;
  int32_t Spare2 = 0;
  // Field by field (the record has padding bytes).
  bool operator==(const TFRD&) const = default;
};

// Options read by the recognition; one global record.
struct TRecognOptions {
  bool UseCorrelator = true;
  // Hundredths of a second before / after the R peak bounding the QRS search, per lead.
  std::array<int32_t, kRecognLeadCount> QRSBefore{8, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  std::array<int32_t, kRecognLeadCount> QRSAfter{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  // Recognition method: 0 the rule-based steps, 1 the wavelet delineation (uWaveletDelineation.h);
  // -1 takes RECOGN_METHOD of the configuration (1 without one, as in a new configuration).
  int32_t Method = -1;
};

// The process-wide options (UseCorrelator is switched by the review window).
extern TRecognOptions gRecognOptions;

static_assert(std::is_standard_layout_v<TWaveMeasures> && sizeof(TWaveMeasures) == 96);
static_assert(offsetof(TWaveMeasures, LenQRS) == 40 && offsetof(TWaveMeasures, AmplP) == 44 &&
              offsetof(TWaveMeasures, AmplQ) == 52 && offsetof(TWaveMeasures, AmplJ) == 72 &&
              offsetof(TWaveMeasures, AmplQRS) == 84);
static_assert(std::is_standard_layout_v<TWavePoints> && sizeof(TWavePoints) == 96);
static_assert(offsetof(TWavePoints, TCenter) == 4 && offsetof(TWavePoints, TPeak) == 72 &&
              offsetof(TWavePoints, Flags) == 76 && offsetof(TWavePoints, QRSType) == 80 &&
              offsetof(TWavePoints, Isoline) == 88 && offsetof(TWavePoints, Lead) == 92);
static_assert(std::is_standard_layout_v<TFRD> && sizeof(TFRD) == 2336);
static_assert(offsetof(TFRD, Points) == 1152 && offsetof(TFRD, ChSS) == 2304 &&
              offsetof(TFRD, SPS) == 2316 && offsetof(TFRD, Alpha) == 2320 &&
              offsetof(TFRD, SPSAltNorm) == 2328 && offsetof(TFRD, Spare2) == 2332);
static_assert(sizeof(bool) == 1);

}  // namespace kv
