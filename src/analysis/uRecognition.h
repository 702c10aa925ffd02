#pragma once
// Wave recognition of averaged complexes: isoline, P wave, QRS waves (Q, R, S, R', S'), J point,
// ST measuring point I and T end; from the points the durations, amplitudes, QRS letters and the
// electrical axis (uRecognTypes.h holds the result records).
//
// Conventions shared by every step:
// - Sample values grow downward: an upward wave lies below the isoline (R peaks are minima).
// - Points are times in seconds (single precision) from the P onset: time t is the sample
//   Center - round((TCenter - t) * 500) and sample x the time TCenter - (Center - x) / 500.
//   Without a P wave TCenter is 0 and times are measured from the R peak.
// - Integer divisions truncate toward zero; real values become indexes by rounding to nearest,
//   halves to even; every window is clamped to the complex.
// - Amplitude at a point = (sample - Isoline) * scale * (-10): tenths of a millivolt, positive
//   upward; scale is the millivolts per count of the configuration (0.00499 without one).
//
// Nothing here keeps state or raises: an empty complex keeps a cleared result, and a complex in
// which no QRS wave is found (a flat one, for instance) keeps only Center, Lead and Isoline.
#include <array>
#include <string>
#include <vector>

#include "kv_types.h"
#include "uRecognTypes.h"

namespace kv {

class TCorrelator;

// Recognises leads 0..min(leadCount, 12, complexes.size())-1 of frd; frd.ChSS must be set, the
// rate fields are kept and Measures, Points and Alpha are rewritten. length is the length of the
// complexes and center their R peak (length div 2). With opts.UseCorrelator and a correlator the
// stored patterns are tried first. RecognMethod(opts) chooses between the rule-based steps below
// and the wavelet delineation (uWaveletDelineation.h); both fill the same points and measures.
void Recognition_MainProc(const TSmintM& complexes, int length, int center, int leadCount, TFRD& frd,
                          const TCorrelator* correlator = nullptr,
                          const TRecognOptions& opts = gRecognOptions);

// The method opts selects: its Method, or RECOGN_METHOD of the configuration when that is -1 (the
// wavelet delineation 1 without a configuration); anything but 0 is method 1.
int RecognMethod(const TRecognOptions& opts = gRecognOptions);

// ---- Time and index mapping, amplitudes --------------------------------------------------------

// Sample index of time t (not clamped).
int TimeToIndex(const TWavePoints& points, float t);
// Time of sample index x.
float IndexToTime(const TWavePoints& points, int x);
// Millivolts per sample count of the configuration (0.00499 when there is none).
double RecognAmplScale();
// Amplitude (tenths of a millivolt, positive upward) of the sample at time t (index clamped);
// 0 for an empty complex.
float AmplitudeAt(const TSmintV& complex, const TWavePoints& points, float t, double scale);
// The same of the sample at idx (within the complex) against the isoline level.
double AmplitudeAtIndex(const TSmintV& complex, int idx, int32_t isoline, double scale);

// Span of times t1..t2 around center: first = center + round(t1 * 500), last = center +
// round(t2 * 500), both clamped to the complex; count = last - first + 1.
struct TPosSpan {
  int First = 0;
  int Last = 0;
  int Count = 0;
};
TPosSpan TimeToPosition(const TSmintV& complex, int center, float t1, float t2);

// Index in first..last (clamped, swapped when reversed): kind 0 highest value, kind 1 lowest
// value, kind 2 largest |value - isoline|; ties keep the earlier. -1 for an empty complex.
int Find_Bend(const TSmintV& complex, int isoline, int kind, int first, int last);

// Lagged difference d[i] = w[i] - w[i-k] for i >= k, 0 below k.
TIntV lf_DoDifferentArr(const TIntV& w, int k = 1);

// ---- The steps over one lead -------------------------------------------------------------------

// Isoline from samples Center-40..Center-10.
void Find_Isoline(const TSmintV& complex, TWavePoints& points);
// P onset and end: sets TCenter and PEnd (both stay 0 when no P wave is found).
void lf_Scrutinize_P(const TSmintV& complex, TWavePoints& points);
// Up to five QRS extremes of the lead's search window, as complex indexes in time order; 0 = none.
std::array<int, 5> lf_ScrutinizeQRSrange(const TSmintV& complex, int center, int lead,
                                         const TRecognOptions& opts = gRecognOptions);
// Classifies the extremes into Q, R, S, R', S', sets Flags (with T) and refines each wave's
// boundaries. False when no wave was found (Flags then 0).
bool RecognizeQRS(const TSmintV& complex, TWavePoints& points,
                  const TRecognOptions& opts = gRecognOptions);
void lf_Scrutinize_Q(const TSmintV& complex, TWavePoints& points, int a);
void lf_Scrutinize_R(const TSmintV& complex, TWavePoints& points, int a, bool mainR);
void lf_Scrutinize_S(const TSmintV& complex, TWavePoints& points, int a);
void lf_Scrutinize_S_like_pick(const TSmintV& complex, TWavePoints& points, int a);
// J point after the last QRS wave and point I after J, by the heart rate chss.
void lf_Scrutinize_STsigment(TWavePoints& points, int chss);
// Seconds from J to point I at the heart rate chss: 70 ms at 40 per minute, 50 ms at 150.
float IPointOffset(int chss);
// T end from the window 250..400 ms after the R peak.
void lf_Scrutinize_T(const TSmintV& complex, TWavePoints& points);
// Wave peaks (default times for absent waves), AmplJ and AmplST.
void Find_AmplitudesPositions(const TSmintV& complex, TWavePoints& points, TWaveMeasures& measures,
                              double scale);
// Durations, and the amplitudes of P, the QRS waves and T.
void lf_ConvertPosToTime(const TSmintV& complex, const TWavePoints& points, TWaveMeasures& measures,
                         double scale);
// QRS letters such as qRs or rSR" into points.QRSType.
void lf_FindQRSType(TWavePoints& points, const TWaveMeasures& measures);
// Electrical axis from the QRS amplitudes of leads I and III into frd.Alpha.
void FindAlpha(TFRD& frd);
// Axis angle (degrees) for algebraic QRS sums of lead I and lead III (tenths of a millivolt).
int AxisAngle(int sumI, int sumIII);

// ---- Derived values ----------------------------------------------------------------------------

// Sum of the absolute durations of the present waves Q, R, S, R', S'.
float gf_Find_QRS_length(const TWavePoints& points, const TWaveMeasures& measures);
// Whether a QRS complex was found in the lead (any of Q, R, S, R', S').
bool HasQrs(const TWavePoints& points);
// QRS swing: R against the deeper of Q and S (AmplR - AmplQ when AmplS >= AmplQ, else AmplR - AmplS).
float QrsSwing(const TWaveMeasures& measures);
// QT interval: from the QRS onset to the T end; 0 when no T end was found.
float QtInterval(const TWavePoints& points);
// SPS = LenQT of lead II * 100 / (60 / ChSS), 0 without a rate.
void gf_Find_SPS(TFRD& frd);
// Report values of lead II as "NAME=value" lines; decimalSep replaces the point of numbers. A value
// the recognition did not find (a wave that is absent, no QRS in lead II, no QT or no rate for SPS)
// is written as kNoValue: a report never shows 0 for a measure nobody made.
inline constexpr const char* kNoValue = "—";
void FRDToList(const TFRD& frd, std::vector<std::string>& list, char decimalSep = '.');

}  // namespace kv
