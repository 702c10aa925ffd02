#pragma once
// The shared vocabulary of the ECG code: sample containers, the lead order and the trend points.
#include <array>
#include <span>
#include <cstdint>
#include <vector>

#include "kv_datetime.h"

namespace kv {

// One lead: signed 16-bit samples at 500 samples per second.
using TSmintV = std::vector<int16_t>;
// A sample matrix: leads first, all of one length ([lead][sample]).
using TSmintM = std::vector<TSmintV>;
using TIntV = std::vector<int32_t>;
using TSingleV = std::vector<float>;

constexpr int kSamplesPerSecond = 500;
constexpr int kMSecPerSample = 2;
// Millivolts of one sample count before the device's amplitude correction.
constexpr double kMilliVoltsPerCount = 0.00499;

// Lead order of a 12-lead matrix.
enum TLeadIndex : int {
  leadI = 0,
  leadII,
  leadIII,
  leadAVR,
  leadAVL,
  leadAVF,
  leadV1,
  leadV2,
  leadV3,
  leadV4,
  leadV5,
  leadV6
};
// Lead order of a Nehb matrix: A is computed from D and I.
enum TNehbLeadIndex : int { leadNehbD = 0, leadNehbA, leadNehbI };

constexpr int kLeadCount12 = 12;
constexpr int kLeadCountNehb = 3;
constexpr std::array<const char*, kLeadCount12> kLeadNames12 = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                                                "V1", "V2", "V3",  "V4",  "V5",  "V6"};
constexpr std::array<const char*, kLeadCountNehb> kLeadNamesNehb = {"D", "A", "I"};

// Leads the electrocardiograph records; the others are computed by CalculateExtChannels.
constexpr std::array<int, 8> kRecordedLeads12 = {leadI,  leadIII, leadV1, leadV2,
                                                 leadV3, leadV4,  leadV5, leadV6};
constexpr std::array<int, 2> kRecordedLeadsNehb = {leadNehbD, leadNehbI};
// The recorded leads of a scheme of leadCount leads (Nehb: D and I; otherwise the twelve's).
inline std::span<const int> RecordedLeads(int leadCount) {
  return leadCount == kLeadCountNehb ? std::span<const int>(kRecordedLeadsNehb) : std::span<const int>(kRecordedLeads12);
}

// Heart-rate trend point: one 32-bit word, stored as is (4 bytes, little-endian) in the trend blob.
// Bits 0..15: heart rate in beats per minute (unsigned); bits 16..31: seconds from the start of the
// examination (signed).
struct TChSSPointOld {
  uint32_t Value = 0;

  uint16_t GetChSS() const { return static_cast<uint16_t>(Value & 0xFFFFu); }
  int16_t GetSec() const { return static_cast<int16_t>(static_cast<uint16_t>(Value >> 16)); }
  void SetChSS(uint16_t chss) { Value = (Value & 0xFFFF0000u) | chss; }
  void SetSec(int16_t sec) {
    Value = (Value & 0x0000FFFFu) | (static_cast<uint32_t>(static_cast<uint16_t>(sec)) << 16);
  }
};
static_assert(sizeof(TChSSPointOld) == 4);
using TChSSPointArrOld = std::vector<TChSSPointOld>;

struct TPowerPoint {
  int32_t Power = 0;  // watts
  TDateTime Time = 0;
};
using TPowerPointV = std::vector<TPowerPoint>;

struct TArterialPressurePoint {
  int16_t Systolic = 0;   // mmHg
  int16_t Diastolic = 0;  // mmHg
  TDateTime Time = 0;
};
using TArterialPressurePointV = std::vector<TArterialPressurePoint>;

// Values out of the 16-bit ranges are cut to their low 16 bits, as the stored word holds them.
TChSSPointOld CreateChSSPointOld(int heartRate, int seconds);
TPowerPoint CreatePowerPoint(int32_t power, TDateTime time);
TArterialPressurePoint CreateArterialPressurePoint(int systolic, int diastolic, TDateTime time);

}  // namespace kv
