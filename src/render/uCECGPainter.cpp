/*
 * Draws the averaged complexes of one lead into screen cells and checks the ST alarm. Callers add
 * TDrawDescript sources with AddSource. Draw then computes one vertical scale shared by all
 * sources, frames the last source when it alarms, fills the ST area, draws each curve, and writes
 * the ST values and the lead name. With two or more sources, the first is the reference and the
 * last the current snapshot: the area is filled between their curves and the values become
 * differences. With one source, the area lies between its curve and the centre line.
 */
#include "uCECGPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kv_graphics.h"

namespace kv {

bool CheckStAlarm(const TFRD& current, const TFRD* reference, int lead, const TSTAlarmOpts& o, bool relative) {
  if (lead < 0 || lead >= kRecognLeadCount) return false;
  const auto l = static_cast<size_t>(lead);
  double j = current.Measures[l].AmplJ, i = current.Measures[l].AmplST;
  if (relative && reference) {
    j -= reference->Measures[l].AmplJ;
    i -= reference->Measures[l].AmplST;
  }
  return (o.JUpEnable && j >= o.StTop * 10) || (o.JDownEnable && j <= -o.StDown * 10) ||
         (o.IUpEnable && i >= std::fabs(o.StShift) * 10) || (o.IDownEnable && i <= -std::fabs(o.StShift) * 10);
}

// A point at the centre time maps to 250, the middle of the 500-sample complex. NaN or infinite
// results give 250, and any other result is clamped to 0..499 before rounding.
int ComplexIndex(float pointTime, float centreTime) {
  const double k = (static_cast<double>(pointTime) - centreTime) * kSamplesPerSecond + 250;
  if (!std::isfinite(k)) return 250;
  return static_cast<int>(std::lround(std::clamp(k, 0.0, TCECGPainter::kComplexLen - 1.0)));
}

// The lead is clamped into the recognition's range, so every later index into Points and Measures
// stays in bounds.
TCECGPainter::TCECGPainter(QPainter* canvas, int lead, std::string leadName, TColor backColor)
    : FCanvas(canvas), FLead(std::clamp(lead, 0, kRecognLeadCount - 1)), FLeadName(std::move(leadName)),
      FBackColor(backColor) {}

// Samples past the end of Values take the isoline value and so lie on the centre line. The isoline
// maps to yc, and a larger value is drawn lower.
QPoint TCECGPainter::CurvePoint(const TDrawDescript& d, int k, int left, int yc) const {
  const int iso = d.Frd.Points[static_cast<size_t>(FLead)].Isoline;
  const int v = k < static_cast<int>(d.Values.size()) ? d.Values[static_cast<size_t>(k)] : iso;
  return {static_cast<int>(std::lround(k * static_cast<double>(d.XScale))) + left,
          static_cast<int>(std::lround((v - iso) * static_cast<double>(d.YScale))) + yc};
}

namespace {
constexpr int kCellMargin = 3;  // px kept free above and below a curve inside its cell
}

// Example: a cell 540 px wide gives 1 px per sample. With top 0 and bottom 200 the centre is 100,
// leaving 97 px up and 96 px down. A complex reaching 400 counts above its isoline needs 97 / 400
// = 0.2425, which becomes the scale unless the part below needs less.
float TCECGPainter::FitYScale(const TDrawDescript& d, int lead) {
  const float width = static_cast<float>(d.Rect.Width() - 40) / kComplexLen;
  if (d.Values.empty()) return 0;
  const int iso = d.Frd.Points[static_cast<size_t>(std::clamp(lead, 0, kRecognLeadCount - 1))].Isoline;
  const auto [lo, hi] = std::minmax_element(d.Values.begin(), d.Values.end());
  if (*lo == *hi) return 0;
  // Values grow downward: an R peak (below the isoline's value) rises above the centre line.
  const int yc = (d.Rect.Top + d.Rect.Bottom) / 2;
  const double up = std::max(0, iso - *lo), down = std::max(0, *hi - iso);
  const double roomUp = std::max(1, yc - d.Rect.Top - kCellMargin);
  const double roomDown = std::max(1, d.Rect.Bottom - 1 - kCellMargin - yc);
  double scale = width;
  if (up > 0) scale = std::min(scale, roomUp / up);
  if (down > 0) scale = std::min(scale, roomDown / down);
  return static_cast<float>(std::max(0.0, scale));
}

void TCECGPainter::Draw() {
  if (!FCanvas || FSources.empty()) return;
  // Minimum and maximum over every source's samples, later stored in each source's Min and Max.
  int mn = 0, mx = 0;
  bool any = false;
  for (const auto& s : FSources)
    for (int16_t v : s.Values) {
      mn = any ? std::min<int>(mn, v) : v;
      mx = any ? std::max<int>(mx, v) : v;
      any = true;
    }
  // One vertical scale for all the curves overlaid: the cell's width scale, lowered so that no
  // complex leaves its cell (an R peak is never cut off).
  float fit = FMaxYScale > 0 ? FMaxYScale : std::numeric_limits<float>::max();
  for (const auto& s : FSources)
    if (const float f = FitYScale(s, FLead); f > 0) fit = std::min(fit, f);
  for (auto& s : FSources) {
    s.Min = mn;
    s.Max = mx;
    const float scale = static_cast<float>(s.Rect.Width() - 40) / kComplexLen;
    // A flat picture has no height to scale: it is drawn as a line on the centre line.
    s.XScale = scale;
    s.YScale = mx == mn ? 0.0f : std::min(scale, fit);
  }
  // The first source counts as the reference only when there are at least two; with one source,
  // first is null and the values stay absolute.
  const TDrawDescript* first = FSources.size() >= 2 ? &FSources.front() : nullptr;
  const TDrawDescript& last = FSources.back();
  QPainter& c = *FCanvas;
  c.save();
  c.setRenderHint(QPainter::Antialiasing, false);
  if (last.Alarm) {
    c.setPen(QPen(BgrToColor(FAlarmColor), 2));
    c.setBrush(Qt::NoBrush);
    const TPxRect r = last.Rect.Inflated(-2, -2);
    c.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  }
  // The ST area is drawn before the curves, so the curves stay on top of its fill.
  DrawStArea(first, last);
  for (const auto& s : FSources) {
    c.setPen(QPen(BgrToColor(s.LineColor), 1, Qt::SolidLine));
    const int yc = (s.Rect.Top + s.Rect.Bottom) / 2;
    QPoint prev = CurvePoint(s, 0, s.Rect.Left, yc);
    c.drawPoint(prev);
    for (int k = 1; k < kComplexLen; ++k) {
      const QPoint pt = CurvePoint(s, k, s.Rect.Left, yc);
      // Consecutive samples that land on the same pixel are skipped, so no zero-length lines are
      // drawn.
      if (pt == prev) continue;
      c.drawLine(prev, pt);
      prev = pt;
    }
  }
  DrawTexts(first, last);
  c.restore();
}

void TCECGPainter::DrawStArea(const TDrawDescript* first, const TDrawDescript& last) {
  QPainter& c = *FCanvas;
  const int yc = (last.Rect.Top + last.Rect.Bottom) / 2;
  const TWavePoints& p = last.Frd.Points[static_cast<size_t>(FLead)];
  // Both indices come from the last source's points and serve both curves; they are swapped so
  // that j is never past i.
  int j = ComplexIndex(p.JPoint, p.TCenter), i = ComplexIndex(p.IPoint, p.TCenter);
  if (i < j) std::swap(i, j);
  // At most kMaxStPoints in all: each curve gets a stride that keeps it under half of them.
  const int span = i - j + 1;
  // With kMaxStPoints 100 the divisor is 48. A span of 150 samples gives stride (150 + 47) / 48 =
  // 4, which is 38 points plus the end point per curve, 78 for two curves.
  const int stride = std::max(1, (span + (kMaxStPoints / 2 - 3)) / (kMaxStPoints / 2 - 2));
  std::vector<QPoint> poly;
  auto curve = [&](const TDrawDescript& d, int from, int to, int left) {
    const int step = from <= to ? stride : -stride;
    for (int k = from; step > 0 ? k < to : k > to; k += step) poly.push_back(CurvePoint(d, k, left, yc));
    poly.push_back(CurvePoint(d, to, left, yc));
  };
  // With one source, the polygon starts on the centre line under i and j, runs along the curve
  // from j to i, and closes at i, so the fill lies between the curve and the centre line.
  if (!first) {
    poly.push_back({CurvePoint(last, i, last.Rect.Left, yc).x(), yc});
    poly.push_back({CurvePoint(last, j, last.Rect.Left, yc).x(), yc});
  }
  curve(last, j, i, last.Rect.Left);
  // With two sources, the reference curve runs back from i to j, placed at the last cell's left
  // edge, so the fill lies between the two curves.
  if (first)
    curve(*first, i, j, last.Rect.Left);
  else
    poly.push_back(CurvePoint(last, i, last.Rect.Left, yc));
  c.setPen(QPen(BgrToColor(FBackColor), 1));
  c.setBrush(BgrToColor(last.FillColor));
  c.drawPolygon(poly.data(), static_cast<int>(poly.size()));
  c.setBrush(Qt::NoBrush);
  c.setPen(QPen(Qt::green, 1));
  // The centre line is drawn after the fill, so the polygon's outline cannot cover it.
  c.drawLine(last.Rect.Left, yc, last.Rect.Right - 1, yc);
}

void TCECGPainter::DrawTexts(const TDrawDescript* first, const TDrawDescript& last) {
  QPainter& c = *FCanvas;
  const auto l = static_cast<size_t>(FLead);
  const int yc = (last.Rect.Top + last.Rect.Bottom) / 2;
  double j = last.Frd.Measures[l].AmplJ, i = last.Frd.Measures[l].AmplST;
  if (first) {
    j -= first->Frd.Measures[l].AmplJ;
    i -= first->Frd.Measures[l].AmplST;
  }
  c.setBackgroundMode(Qt::TransparentMode);
  c.setFont(MakeFont("Arial", 9));
  c.setPen(BgrToColor(last.TextColor));
  int x = last.Rect.Right - 35;
  const int markW = first ? TextWidth(c, QStringLiteral("X")) : 0;
  const int minusW = TextWidth(c, QStringLiteral("-"));
  // When any written value is negative, the non-negative ones are shifted by the width of a minus
  // sign so their digits line up. J counts here only when it is shown.
  const bool anyNegative = (FShowStPointJ && j < 0) || i < 0;
  auto value = [&](double v, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2.1f", v);
    int vx = x;
    if (first) {
      gf_DrawDiffSymbol(c, vx, y);
      vx += markW;
    }
    if (anyNegative && v >= 0) vx += minusW;
    TextOut(c, vx, y, QString::fromLatin1(buf));
  };
  int y = yc;
  if (FShowStPointJ) {
    value(j, y);
    y += TextHeight(c) + 1;
  }
  value(i, y);
  c.setPen(BgrToColor(last.NameColor));
  // Cells under 180 px high get a 9-point lead name; taller cells get 18 points.
  c.setFont(MakeFont("Arial", last.Rect.Height() < 180 ? 9 : 18));
  x = last.Rect.Right - 35;
  TextOut(c, x, yc - TextHeight(c) - 5, QString::fromStdString(FLeadName));
}

}  // namespace kv
