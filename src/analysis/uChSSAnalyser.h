#pragma once
// Heart beats and heart rate of a multi-lead ECG fragment, and the rhythm disturbances among them.
//
// The R peak is an upward wave, i.e. the lowest value of the working signal (sample values grow
// downward on the screen). Positions are sample indexes at 500 samples per second.
//
// TChSSAnalyser keeps no data: every operation is class-level and works only on its arguments, so
// any thread may call it. Bad input never raises: an unusable fragment gives Count = 0 and
// Valid = false.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kv_datetime.h"
#include "kv_types.h"

namespace kv {

// The heart cannot beat again within 200 ms (300 per minute, above any rate of a stress test):
// of two beats closer than that, one is the same complex seen twice (an R and an S picked in
// different leads, a notched QRS) and only one is kept.
inline constexpr int kBeatRefractorySpan = 100;

// Beats of one lead, or the merged beats of a fragment. A plain value owned by the caller.
struct TChSSRec {
  int32_t Count = 0;   // number of beats in RPos
  TIntV RPos;          // beat positions (R peaks), ascending, from the first sample of the matrix
  TIntV RAmpl;         // working-signal value at each beat
  TIntV ComplexPos;    // beats with a full complex window around them (averaged-complex builder)
  TIntV AveragedPos;   // beats chosen for averaging (averaged-complex builder)
  int32_t ChSS = 0;    // robust average heart rate, beats per minute
  int32_t ChSSMin = 0; // lowest beat-to-beat rate
  int32_t ChSSMax = 0; // highest beat-to-beat rate
  int32_t Reserved = 0;  // cleared with the rates, not used otherwise
  int32_t StartPos = 0;  // examination position of the fragment's first sample
  int32_t EndPos = 0;    // examination position of the fragment's last sample
  bool Valid = false;    // the record holds a usable result
};
using TChSSRecArr = std::vector<TChSSRec>;

// An independent copy of the record and its arrays.
TChSSRec CreateCopy(const TChSSRec& rec);

// One rhythm disturbance; stored as is (24 bytes, little-endian) in the rhythm blob.
struct TRhythmPoint {
  int32_t StartPos = 0;  // examination position of the beat before the disturbance
  int32_t EndPos = 0;    // examination position of the last beat of the disturbance
  TDateTime Time = 0;    // see TChSSAnalyser::ExtractRhythms
  std::array<uint8_t, 8> Reserved{};  // always zero
};
static_assert(sizeof(TRhythmPoint) == 24);
static_assert(std::is_standard_layout_v<TRhythmPoint>);
static_assert(offsetof(TRhythmPoint, EndPos) == 4 && offsetof(TRhythmPoint, Time) == 8 &&
              offsetof(TRhythmPoint, Reserved) == 16);
using TRhythmPointV = std::vector<TRhythmPoint>;

class TChSSAnalyser {
public:
  // Beats of leads 0..leadCount-1 (further leads are ignored) merged into rec; true when
  // rec.Count > 0. StartPos and EndPos of rec are kept; when they are equal afterwards (the
  // caller set neither) EndPos becomes the length of lead 0 minus 1.
  static bool FindChSSEx(const TSmintM& leads, TChSSRec& rec, int leadCount);

  // Beats of one lead: level removal (35 samples) and smoothing (10 samples) of a working copy,
  // adaptive derivative band, detector, exact positions, one beat per 200 ms (the larger
  // |amplitude|); then a second look between those beats, past each one's T wave, at half of the
  // band for the wider, less steep complexes of premature ventricular (aberrant, fused) beats,
  // taken when their swing is at least half of the usual beats' and stands out of the lead's
  // background; swing check, rates. True (and rec.Valid) when more than two beats remain.
  static bool CalcArr(const TSmintV& lead, TChSSRec& rec);

  // The detector on one lead: signal is the working signal, derivative its first differences,
  // upper and lower the band per block of blockSize samples. rec is reset first (keeping
  // StartPos and EndPos); every beat is then moved to the working signal's minimum near it and
  // RAmpl holds the signal there.
  static void GetRPicksPositions(const TSmintV& signal, const TSmintV& derivative, TChSSRec& rec,
                                 int blockSize, const TIntV& upper, const TIntV& lower);

  // Removes the beats whose |amplitude| is below |0.05*m| or above |2*m|, m being the robust
  // average of the amplitudes.
  static void CheckAmplitude(TChSSRec& rec);

  // The check that CalcArr makes: the size of a beat is the swing (highest minus lowest) of the
  // working signal within 50 ms of it, so a beat pointing the other way from the lead's usual
  // complex (a ventricular beat) keeps its size; beats whose swing is below 5 % or above twice
  // the robust average swing are removed.
  static void CheckSwing(const TSmintV& signal, TChSSRec& rec);

  // Merges the beats of validLeads leads (positions and amplitudes concatenated, sorted here)
  // into rec: a position at most 33 samples from the mean of the current group joins it. Groups
  // closer than 200 ms to the first of them are one complex seen at different points by different
  // leads: together they give one beat at the mean position and amplitude of their largest group,
  // when they hold at least half of G members, G being the largest such size limited to
  // validLeads; the last needs more than half. Of beats still closer than 200 ms the one more
  // leads saw stays. With ordinaryInterval (the fragment's usual beat-to-beat interval, 0 when not
  // known), a beat that at most half of the leads saw and that splits an interval no longer than
  // 1.2 ordinary intervals in two (a T or P wave) is removed, unless two leads at least saw it past
  // the T wave of the beat before it and before the P wave of the beat after it (an interpolated
  // beat). Then the rates. True when rec.Count > 0.
  static bool GroupPositionsArr(TIntV& positions, TIntV& amplitudes, int validLeads, TChSSRec& rec,
                                double ordinaryInterval = 0);

  // Ascending positions, each amplitude moving with its position (selection sort).
  static void SortPicksPosArr(TIntV& positions, TIntV& amplitudes);

  // ChSSMin and ChSSMax: the lowest and highest beat-to-beat rate round(30000 / interval), an
  // interval of 0 counting as 1. ChSS: 30000 / the mean interval, where in a regular rhythm (half
  // of the intervals within a tenth of the median) an interval of about k medians counts as k
  // (beats that were not found). Fewer than two beats give 0 everywhere.
  static void AnalyseChSSMinMaxDistance(TChSSRec& rec);

  // Empties the beats and the rates and clears Valid; StartPos and EndPos are zeroed unless
  // keepRange. ComplexPos and AveragedPos stay.
  static void ClearChSSRec(TChSSRec& rec, bool keepRange);

  // Appends to points every sudden change of the beat-to-beat interval (by at least a fifth of the
  // average interval) that the opposite change follows within two beats. A point spans from the
  // beat before the first change to the beat of the second, in examination positions
  // (rec.StartPos added); its Time is minus the time from its StartPos to rec.EndPos. Points
  // already in the array stay in front. True when at least one was appended; a record without a
  // positive ChSS gives nothing.
  static bool ExtractRhythms(const TChSSRec& rec, TRhythmPointV& points);

  // Averaged complexes (uAveraging.cpp): kAveragedLength samples per lead, the R peak at
  // kAveragedCenter. A beat b has a full window when b - 250 >= 0 and b + 249 <= last index.

  // One averaged complex per lead into out (an empty lead for a lead without a usable beat).
  // Unless keep (or when ComplexPos is empty) ComplexPos becomes the beats of RPos with a full
  // window; unless keep AveragedPos is chosen again by CorrectMPickByCorelation on lead II. The
  // beats averaged are AveragedPos, or ComplexPos when AveragedPos is empty. False only for a
  // matrix without samples.
  static bool SumAllPick(const TSmintM& leads, TChSSRec& rec, bool keep, TSmintM& out);
  // Average of the full windows of lead around positions, rounded halves to even. False (out
  // untouched) when no position has a full window.
  static bool SumPick(const TSmintV& lead, const TIntV& positions, TSmintV& out);
  // Keeps in AveragedPos (ascending) the beats whose windows of lead correlate best on average
  // with the others: (M div 3) * 2 of M <= 10 beats, M div 2 of more; none of fewer than 3.
  // Positions without a full window are left out first.
  static void CorrectMPickByCorelation(const TSmintV& lead, TChSSRec& rec);
};

constexpr int kAveragedLength = 500;
constexpr int kAveragedCenter = 250;

}  // namespace kv
