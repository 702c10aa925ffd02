// Recognition driver, time mapping, wave peaks and measures, QRS letters, axis and report values.
#include "uRecognition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

#include "kv_config.h"
#include "uCorrelator.h"
#include "uRecognInternal.h"
#include "uWaveletDelineation.h"

namespace kv {

using namespace recogn;

TRecognOptions gRecognOptions;

namespace {

// Rounds to nearest (halves to even) into the int range; non-finite values give 0.
int RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

bool Has(const TWavePoints& p, int flag) { return (p.Flags & flag) != 0; }

// Peak of a span of times by Find_Bend, as a time.
float BendTime(const TSmintV& complex, const TWavePoints& p, float t1, float t2, int kind) {
  const int idx = Find_Bend(complex, p.Isoline, kind, TimeToIndex(p, t1), TimeToIndex(p, t2));
  return idx < 0 ? 0.0f : IndexToTime(p, idx);
}

// The T wave's apex between point I and the T end: the sample departing furthest from the chord
// that joins the curve at I to the curve at the T end, so that the apex of a T wave riding on a
// depressed or elevated ST segment is found, and not the ST segment itself (which lies on the
// chord's start); on an isoelectric ST this is the sample furthest from the isoline, as the
// chord then lies on it. Ties keep the earlier sample.
float TApexTime(const TSmintV& complex, const TWavePoints& p) {
  if (complex.empty()) return 0.0f;
  int a = std::clamp(TimeToIndex(p, p.IPoint), 0, Last(complex));
  int b = std::clamp(TimeToIndex(p, p.TEnd), 0, Last(complex));
  if (a > b) std::swap(a, b);
  const double ya = complex[static_cast<size_t>(a)], yb = complex[static_cast<size_t>(b)];
  int apex = a;
  double best = -1;
  for (int i = a; i <= b; ++i) {
    const double chord = b > a ? ya + (yb - ya) * (i - a) / (b - a) : ya;
    const double d = std::fabs(complex[static_cast<size_t>(i)] - chord);
    if (d > best) best = d, apex = i;
  }
  return IndexToTime(p, apex);
}

}  // namespace

int TimeToIndex(const TWavePoints& points, float t) {
  return points.Center - RoundToInt((static_cast<double>(points.TCenter) - t) * 500.0);
}

float IndexToTime(const TWavePoints& points, int x) {
  return points.TCenter - static_cast<float>(points.Center - x) / 500.0f;
}

int RecognMethod(const TRecognOptions& opts) {
  const int method = opts.Method >= 0 ? opts.Method : (gKVConfig ? gKVConfig->RecognMethod : 1);
  return method == 0 ? 0 : 1;
}

double RecognAmplScale() { return gKVConfig ? gKVConfig->GetDeviceAmplScale() : kMilliVoltsPerCount; }

double AmplitudeAtIndex(const TSmintV& complex, int idx, int32_t isoline, double scale) {
  return (complex[static_cast<size_t>(idx)] - isoline) * scale * -10.0;
}

float AmplitudeAt(const TSmintV& complex, const TWavePoints& points, float t, double scale) {
  if (complex.empty()) return 0.0f;
  const int idx = std::clamp(TimeToIndex(points, t), 0, Last(complex));
  return static_cast<float>(AmplitudeAtIndex(complex, idx, points.Isoline, scale));
}

TPosSpan TimeToPosition(const TSmintV& complex, int center, float t1, float t2) {
  TPosSpan r;
  const int last = std::max(0, Last(complex));
  r.First = std::clamp(center + RoundToInt(t1 * 500.0), 0, last);
  r.Last = std::clamp(center + RoundToInt(t2 * 500.0), 0, last);
  r.Count = r.Last - r.First + 1;
  return r;
}

int Find_Bend(const TSmintV& complex, int isoline, int kind, int first, int last) {
  if (complex.empty()) return -1;
  if (first > last) std::swap(first, last);
  first = std::clamp(first, 0, Last(complex));
  last = std::clamp(last, 0, Last(complex));
  const TWin win = Cut(complex, first, last, isoline);
  return first + ExtremeIndex(win.W, 0, win.N() - 1, kind, false);
}

TIntV lf_DoDifferentArr(const TIntV& w, int k) {
  TIntV d(w.size(), 0);
  if (k < 1) return d;
  for (size_t i = static_cast<size_t>(k); i < w.size(); ++i) d[i] = w[i] - w[i - static_cast<size_t>(k)];
  return d;
}

void Find_AmplitudesPositions(const TSmintV& complex, TWavePoints& p, TWaveMeasures& m, double scale) {
  if (p.SEnd == 0) p.SEnd = p.JPoint;
  const bool hasP = p.TCenter > 0;
  // Without a P wave time 0 is the R peak, so the P span and the P end bound nothing.
  p.PPeak = hasP ? BendTime(complex, p, 0.0f, p.PEnd, 2) : 0.0f;
  const float qStart = hasP ? p.PEnd : p.QRSOnset;
  p.QPeak = Has(p, kWaveQ) ? BendTime(complex, p, qStart, p.QEnd, 0) : 0.03f;
  p.RPeak = Has(p, kWaveR) ? BendTime(complex, p, Has(p, kWaveQ) ? p.QEnd : p.QRSOnset, p.REnd, 1) : 0.04f;
  if (Has(p, kWaveS)) {
    const float from = Has(p, kWaveR) ? p.REnd : (Has(p, kWaveQ) ? p.QEnd : p.QRSOnset);
    p.SPeak = BendTime(complex, p, from, p.SEnd, 0);
  } else {
    p.SPeak = 0.05f;
  }
  p.R2Peak = Has(p, kWaveR2) ? BendTime(complex, p, Has(p, kWaveS) ? p.SEnd : p.REnd, p.R2End, 1) : 0.05f;
  p.S2Peak = Has(p, kWaveS2) ? BendTime(complex, p, Has(p, kWaveR2) ? p.R2End : p.SEnd, p.S2End, 0) : 0.06f;
  p.TPeak = TApexTime(complex, p);
  m.AmplJ = AmplitudeAt(complex, p, p.JPoint, scale);
  m.AmplST = AmplitudeAt(complex, p, p.IPoint, scale);
}

void lf_ConvertPosToTime(const TSmintV& complex, const TWavePoints& p, TWaveMeasures& m, double scale) {
  const bool q = Has(p, kWaveQ), r = Has(p, kWaveR), s = Has(p, kWaveS);
  const bool r2 = Has(p, kWaveR2), s2 = Has(p, kWaveS2);
  m.LenP = p.PEnd;
  m.LenPQ = p.QRSOnset;
  m.LenQ = q ? p.QEnd - p.QRSOnset : 0.0f;
  m.LenR = r ? p.REnd - p.QEnd : 0.0f;
  m.LenS = s ? p.SEnd - (r ? p.REnd : p.QEnd) : 0.0f;
  m.LenR2 = r2 ? p.R2End - (s ? p.SEnd : p.REnd) : 0.0f;
  m.LenS2 = s2 ? p.S2End - (r2 ? p.R2End : p.SEnd) : 0.0f;
  m.LenT = p.TEnd - p.IPoint;
  m.LenQRS = m.LenQ + m.LenR + m.LenS;
  auto ampl = [&](bool present, float t) { return present ? AmplitudeAt(complex, p, t, scale) : 0.0f; };
  m.AmplP = ampl(p.TCenter > 0, p.PPeak);
  m.AmplQ = ampl(q, p.QPeak);
  m.AmplR = ampl(r, p.RPeak);
  m.AmplS = ampl(s, p.SPeak);
  m.AmplR2 = ampl(r2, p.R2Peak);
  m.AmplS2 = ampl(s2, p.S2Peak);
  m.AmplT = AmplitudeAt(complex, p, p.TPeak, scale);
}

void lf_FindQRSType(TWavePoints& p, const TWaveMeasures& m) {
  struct Wave {
    int Flag;
    float Ampl;
    char Letter;
    bool Prime;
  };
  const Wave waves[] = {{kWaveQ, m.AmplQ, 'Q', false}, {kWaveR, m.AmplR, 'R', false},
                        {kWaveS, m.AmplS, 'S', false}, {kWaveR2, m.AmplR2, 'R', true},
                        {kWaveS2, m.AmplS2, 'S', true}};
  float largest = 0;
  for (const Wave& w : waves)
    if (Has(p, w.Flag)) largest = std::max(largest, std::fabs(w.Ampl));
  const float threshold = 0.3f * largest;
  p.QRSType.fill('\0');
  size_t pos = 0;
  for (const Wave& w : waves) {
    if (!Has(p, w.Flag)) continue;
    const bool big = std::fabs(w.Ampl) >= threshold;
    p.QRSType[pos++] = big ? w.Letter : static_cast<char>(w.Letter - 'A' + 'a');
    if (w.Prime) p.QRSType[pos++] = '"';
  }
}

int AxisAngle(int sumI, int sumIII) {
  if (sumI == 0 && sumIII == 0) return -90;
  const double y = (sumI + 2.0 * sumIII) / std::numbers::sqrt3;
  return RoundToInt(std::atan2(y, static_cast<double>(sumI)) * 180.0 / std::numbers::pi);
}

void FindAlpha(TFRD& frd) {
  auto axisIndex = [&](int lead) {
    const TWavePoints& p = frd.Points[static_cast<size_t>(lead)];
    const TWaveMeasures& m = frd.Measures[static_cast<size_t>(lead)];
    float sum = 15.0f;
    if (Has(p, kWaveQ)) sum += m.AmplQ;
    if (Has(p, kWaveR)) sum += m.AmplR;
    if (Has(p, kWaveS)) sum += m.AmplS;
    if (Has(p, kWaveR2)) sum += m.AmplR2;
    if (Has(p, kWaveS2)) sum += m.AmplS2;
    return std::clamp(RoundToInt(sum), 0, 35);
  };
  const int x = axisIndex(leadI);
  const int y = axisIndex(leadIII);
  frd.Alpha = AxisAngle(x - 15, y - 15);
}

float gf_Find_QRS_length(const TWavePoints& p, const TWaveMeasures& m) {
  float sum = 0;
  if (Has(p, kWaveQ)) sum += std::fabs(m.LenQ);
  if (Has(p, kWaveR)) sum += std::fabs(m.LenR);
  if (Has(p, kWaveS)) sum += std::fabs(m.LenS);
  if (Has(p, kWaveR2)) sum += std::fabs(m.LenR2);
  if (Has(p, kWaveS2)) sum += std::fabs(m.LenS2);
  return sum;
}

bool HasQrs(const TWavePoints& p) { return (p.Flags & (kWaveQ | kWaveR | kWaveS | kWaveR2 | kWaveS2)) != 0; }

float QrsSwing(const TWaveMeasures& m) { return m.AmplS >= m.AmplQ ? m.AmplR - m.AmplQ : m.AmplR - m.AmplS; }

float QtInterval(const TWavePoints& p) { return Has(p, kWaveT) ? p.TEnd - p.QRSOnset : 0.0f; }

void gf_Find_SPS(TFRD& frd) {
  frd.SPS = frd.ChSS > 0 ? frd.Measures[leadII].LenQT * 100.0f / (60.0f / static_cast<float>(frd.ChSS)) : 0.0f;
}

void FRDToList(const TFRD& frd, std::vector<std::string>& list, char decimalSep) {
  auto num = [&](double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', decimalSep);
    return s;
  };
  const TWaveMeasures& m = frd.Measures[leadII];
  const TWavePoints& p = frd.Points[leadII];
  const bool qrs = HasQrs(p);
  const bool pWave = qrs && p.TCenter > 0;
  const bool t = qrs && Has(p, kWaveT);
  // A QT, a QRS swing or an SPS of 0 is one nobody measured (a snapshot stored before they were
  // filled at recognition, or one without a rate).
  const struct {
    const char* Name;
    float Value;
    bool Found;
  } values[] = {{"LEN_P", m.LenP, pWave},
                {"LEN_PQ", m.LenPQ, pWave},
                {"LEN_Q", m.LenQ, qrs && Has(p, kWaveQ)},
                {"LEN_R", m.LenR, qrs && Has(p, kWaveR)},
                {"LEN_S", m.LenS, qrs && Has(p, kWaveS)},
                {"LEN_T", m.LenT, t},
                {"LEN_QT", m.LenQT, t && m.LenQT > 0},
                {"LEN_QRS", m.LenQRS, qrs},
                {"AMPL_P", m.AmplP, pWave},
                {"AMPL_Q", m.AmplQ, qrs && Has(p, kWaveQ)},
                {"AMPL_R", m.AmplR, qrs && Has(p, kWaveR)},
                {"AMPL_S", m.AmplS, qrs && Has(p, kWaveS)},
                {"AMPL_ST", m.AmplST, qrs},
                {"AMPL_T", m.AmplT, t},
                {"AMPL_QRS", m.AmplQRS, qrs && m.AmplQRS != 0}};
  for (const auto& v : values) list.push_back(std::string(v.Name) + "=" + (v.Found ? num(v.Value, 2) : kNoValue));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d [%d-%d]", frd.ChSS, frd.ChSSMin, frd.ChSSMax);
  list.push_back(std::string("ChSS=") + buf);
  list.push_back("SPS=" + (t && frd.SPS > 0 ? num(frd.SPS, 1) : std::string(kNoValue)) +
                 (frd.SPSAltNorm ? " [42..45]" : " [40..46]"));
  list.push_back("ALPHA=" + std::to_string(frd.Alpha));
}

void Recognition_MainProc(const TSmintM& complexes, int /*length*/, int center, int leadCount, TFRD& frd,
                          const TCorrelator* correlator, const TRecognOptions& opts) {
  for (auto& m : frd.Measures) m = TWaveMeasures{};
  for (auto& p : frd.Points) p = TWavePoints{};
  const double scale = RecognAmplScale();
  const int method = RecognMethod(opts);
  const int leads = std::min({leadCount, kRecognLeadCount, static_cast<int>(complexes.size())});
  enum class TBy { None, Pattern, Rules, Wavelets };
  std::array<TBy, kRecognLeadCount> by{};
  std::array<TWaveletMarks, kRecognLeadCount> marks{};
  for (int i = 0; i < leads; ++i) {
    const TSmintV& complex = complexes[static_cast<size_t>(i)];
    if (complex.empty()) continue;
    TWavePoints& p = frd.Points[static_cast<size_t>(i)];
    p.Center = center;
    p.Lead = i;
    if (opts.UseCorrelator && correlator && correlator->Recognize(complex, p, frd.ChSS)) {
      by[static_cast<size_t>(i)] = TBy::Pattern;
    } else if (method == 1) {
      marks[static_cast<size_t>(i)] = WaveletDelineate(complex, center, frd.ChSS);
      by[static_cast<size_t>(i)] = TBy::Wavelets;
    } else {
      Find_Isoline(complex, p);
      lf_Scrutinize_P(complex, p);
      if (RecognizeQRS(complex, p, opts)) {
        lf_Scrutinize_STsigment(p, frd.ChSS);
        lf_Scrutinize_T(complex, p);
        by[static_cast<size_t>(i)] = TBy::Rules;
      }
    }
  }
  // The QRS onset and end and the T end are events of the whole heart: the delineated leads
  // bound each other's outliers (uWaveletDelineation.h). Only the recorded leads that carry a
  // signal of their own count: II, aVR, aVL and aVF are computed from I and III (Einthoven,
  // Goldberger), so their boundaries repeat those of the two and would confirm them again.
  if (method == 1) {
    const std::span<const int> recorded = RecordedLeads(leads);
    std::vector<int> own;
    for (const int i : recorded)
      if (i < leads && by[static_cast<size_t>(i)] == TBy::Wavelets) own.push_back(i);
    std::vector<const TWaveletMarks*> delineated;
    for (const int i : EvidenceLeads(complexes, own)) delineated.push_back(&marks[static_cast<size_t>(i)]);
    const TMultileadBounds bounds = MultileadBounds(delineated);
    for (int i = 0; i < leads; ++i) {
      if (by[static_cast<size_t>(i)] != TBy::Wavelets) continue;
      ConstrainToMultilead(marks[static_cast<size_t>(i)], bounds);
      if (!PointsFromMarks(marks[static_cast<size_t>(i)], frd.Points[static_cast<size_t>(i)], frd.ChSS))
        by[static_cast<size_t>(i)] = TBy::None;
    }
  }
  for (int i = 0; i < leads; ++i) {
    const TSmintV& complex = complexes[static_cast<size_t>(i)];
    if (complex.empty()) continue;
    TWavePoints& p = frd.Points[static_cast<size_t>(i)];
    TWaveMeasures& m = frd.Measures[static_cast<size_t>(i)];
    const TBy how = by[static_cast<size_t>(i)];
    if (how == TBy::None) {
      // No QRS wave: nothing to measure; only the position and the level are kept.
      p = TWavePoints{};
      p.Center = center;
      p.Lead = i;
      Find_Isoline(complex, p);
      continue;
    }
    Find_AmplitudesPositions(complex, p, m, scale);
    lf_ConvertPosToTime(complex, p, m, scale);
    // The delineated waves run from the QRS onset to its end, R' and S' included.
    if (how == TBy::Wavelets) m.LenQRS = gf_Find_QRS_length(p, m);
    // The same QT and swing as the review writes back when its lines move.
    m.LenQT = QtInterval(p);
    m.AmplQRS = QrsSwing(m);
    lf_FindQRSType(p, m);
  }
  FindAlpha(frd);
  gf_Find_SPS(frd);
}

}  // namespace kv
