/*
 * Paints a chart against time in a fixed order. Layout measures the labels to size the margins and
 * fixes the plot rectangle. Then come the axes and grid, the series clipped to the plot, the texts
 * placed so they do not overlap, and the time-mark and hover lines. XOfTime, TimeOfX and YOfValue
 * read FPlot, so they follow the last Layout or Paint. Axes and series are held by value in
 * vectors, addressed by the indices that AddAxis and AddSeries return; axis 0 exists from
 * construction. FPath and FTextPlaces are rebuilt on each paint, and FreePlace reads the latter
 * while texts are still being placed.
 */
#include "kv_chart.h"

#include <QFontMetrics>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

constexpr int kTick = 4;         // px of a tick outside the plot
constexpr int kGap = 2;          // px between a tick and its label
constexpr int kMinValuePx = 24;  // px between value ticks at least
constexpr int kMinTimePx = 80;   // px between time ticks at least
const QColor kFrameColor(128, 128, 128);
const QColor kGridColor(224, 224, 224);

// A step of 1 or more gives whole numbers, a step of 0.1 up to 1 gives one decimal, and smaller
// steps give two. Example: value 0.65 with step 0.05 gives "0.65".
QString ValueText(double v, double step) {
  return step >= 1 ? QString::number(std::llround(v)) : QString::number(v, 'f', step >= 0.1 ? 1 : 2);
}

// The first multiple of step at or above v (a rounding error of the division not counted).
double FirstTick(double v, double step) {
  // The epsilon stops a quotient such as 3.0000000000000004 from ceiling to 4, which would skip
  // the tick sitting exactly at v.
  return std::ceil(v / step - 1e-9) * step;
}

}  // namespace

void TChartSeries::Add(double t, double v, const QString& label) {
  // Pads with empty texts after points added by the label-less Add, so that Labels[i] stays paired
  // with Points[i].
  if (Labels.size() < Points.size()) Labels.resize(Points.size());
  Points.push_back({t, v});
  QStaticText text(label);
  text.setTextFormat(Qt::PlainText);
  Labels.push_back(std::move(text));
}

void TChartSeries::Clear() {
  Points.clear();
  Labels.clear();
  // Resetting LaidOut makes labels added later get prepared from index 0.
  LaidOut = 0;
}

TChart::TChart() : FFont(MakeFont("Arial", 8)) {
  // A default axis (0..100) at index 0 lets series with Axis 0 draw without any AddAxis call; the
  // first added axis therefore gets index 1.
  FAxes.push_back({});
}

void TChart::SetFont(const QFont& f) {
  FFont = f;
  // Prepared static texts depend on the font, so every series re-prepares its labels on the next
  // PaintTexts.
  for (auto& s : FSeries) s.LaidOut = 0;
}

int TChart::AddAxis(const TChartAxis& axis) {
  FAxes.push_back(axis);
  return static_cast<int>(FAxes.size()) - 1;
}

int TChart::AddSeries(const TChartSeries& s) {
  FSeries.push_back(s);
  return static_cast<int>(FSeries.size()) - 1;
}

void TChart::SetTimeRange(double min, double max) {
  FTimeMin = min;
  // Keeps the range positive, since XOfTime and TimeOfX divide by FTimeMax - FTimeMin.
  FTimeMax = max > min ? max : min + 0.001;
}

QString TChart::FormatTime(double seconds) {
  // The absolute value is rounded to whole seconds. The minus appears only when that rounding
  // gives at least 1: -0.5 gives "-0:01" and -0.4 gives "0:00". Example: 3725.4 gives total 3725,
  // so "1:02:05"; -75 gives "-1:15".
  const long long total = std::llround(std::fabs(seconds));
  const QString sign = seconds <= -0.5 ? QStringLiteral("-") : QString();
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0)
    return QStringLiteral("%1%2:%3:%4").arg(sign).arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
  return QStringLiteral("%1%2:%3").arg(sign).arg(m).arg(s, 2, 10, QChar('0'));
}

double TChart::ValueStep(double range, int px, int minPx) {
  if (range <= 0 || px <= 0) return 1;
  // Starts at the power of ten below the smallest step that fits, then tries 1, 2 and 5 times it
  // before moving up a decade. Example: range 100, px 300, minPx 24 gives 8, so the start is 1.
  // Spacings 3, 6 and 15 px fail; step 10 gives 30 px and is returned.
  double step = std::pow(10.0, std::floor(std::log10(range * minPx / px)));
  for (;;) {
    for (const double k : {1.0, 2.0, 5.0})
      if (step * k * px / range >= minPx) return step * k;
    step *= 10;
  }
}

double TChart::TimeStep(double range, int px, int minPx) {
  static constexpr std::array<double, 14> kSteps = {1,   2,   5,   10,  15,   30,   60,
                                                    120, 300, 600, 900, 1800, 3600, 7200};
  // Degenerate input gives the largest step, 7200 s.
  if (range <= 0 || px <= 0) return kSteps.back();
  for (const double s : kSteps)
    if (s * px / range >= minPx) return s;
  // Past the table the step is whole hours. Example: range 36000 s, px 100, minPx 80: 7200 gives
  // only 20 px. 36000 x 80 / 100 / 3600 = 8, so the step is 28800.
  return std::ceil(range * minPx / px / 3600) * 3600;
}

void TChart::Layout(const QPainter& p, const QRect& area) {
  const QFontMetrics fm(FFont, p.device());
  FLabelHeight = fm.height();
  // Above the plot there is room for point labels and the axis titles, which PaintAxes writes over
  // the plot's top.
  const int top = FLabelHeight * 3 / 2 + kGap * 2;  // room for labels over points and axis titles
  // Without the time axis only one pixel is left below, for the frame.
  const int bottom = FTimeAxisVisible ? FLabelHeight + kTick + kGap * 2 : 1;
  // Height and width are kept at least 2, so the mappings divide by at least 1.
  const int height = std::max(area.height() - top - bottom, 2);
  // Each visible axis takes the width of its widest label beside the plot.
  int left = 1, right = 1;
  FAxisWidth.assign(FAxes.size(), 0);
  for (size_t i = 0; i < FAxes.size(); ++i) {
    const TChartAxis& a = FAxes[i];
    if (!a.Visible) continue;
    // PaintAxes repeats this ValueStep call with the same height, so the labels measured here are
    // the ones drawn.
    const double step = ValueStep(a.Max - a.Min, height, kMinValuePx);
    int w = fm.horizontalAdvance(a.Title);
    for (double v = FirstTick(a.Min, step); v <= a.Max + step * 1e-9; v += step)
      w = std::max(w, fm.horizontalAdvance(ValueText(v, step)));
    // An axis's column is its widest label or title plus tick and two gaps. Right axes widen the
    // right margin and the others the left.
    FAxisWidth[i] = w + kTick + 2 * kGap;
    (a.Right ? right : left) += FAxisWidth[i];
  }
  FPlot = QRect(area.left() + left, area.top() + top, std::max(area.width() - left - right, 2), height);
}

double TChart::XOfTime(double t) const {
  // FTimeMin maps to the plot's left pixel and FTimeMax to its last column. Example: left 50,
  // width 201, range 0..100: t = 50 gives 50 + 50 x 200 / 100 = 150.
  return FPlot.left() + (t - FTimeMin) * (FPlot.width() - 1) / (FTimeMax - FTimeMin);
}

double TChart::TimeOfX(double x) const {
  return FTimeMin + (x - FPlot.left()) * (FTimeMax - FTimeMin) / (FPlot.width() - 1);
}

double TChart::YOfValue(int axis, double v) const {
  const TChartAxis& a = Axis(axis);
  // A degenerate axis range is replaced by 1 so the division stays finite; Max maps to the plot's
  // top row.
  const double range = a.Max > a.Min ? a.Max - a.Min : 1;
  return FPlot.top() + (a.Max - v) * (FPlot.height() - 1) / range;
}

double TChart::DataEnd() const {
  double end = FTimeMin;
  for (const auto& s : FSeries)
    if (s.Kind != TChartKind::Level && !s.Points.empty()) end = std::max(end, s.Points.back().T);
  return end;
}

void TChart::Paint(QPainter& p, const QRect& area) {
  p.save();
  p.setFont(FFont);
  // Layout runs first so that everything after it uses this area's FPlot and FLabelHeight.
  Layout(p, area);
  p.fillRect(area, BgrToColor(FBack));
  PaintAxes(p);
  // The clip reaches one pixel past the plot so lines on its edges are kept; it is widened to the
  // whole area for the texts above the plot.
  p.setClipRect(FPlot.adjusted(-1, -1, 1, 1));
  for (const auto& s : FSeries)
    if (s.Visible) PaintSeries(p, s);
  p.setClipRect(area);
  PaintTexts(p);
  // The hover line is painted after the time mark, so it lies on top where they meet.
  if (FTimeMark) PaintVLine(p, *FTimeMark, TimeMarkColor, Qt::SolidLine);
  if (FHover) PaintVLine(p, *FHover, HoverColor, Qt::DotLine);
  p.restore();
}

void TChart::PaintAxes(QPainter& p) {
  const QFontMetrics fm(FFont, p.device());
  const int bottom = FPlot.top() + FPlot.height() - 1, rightX = FPlot.left() + FPlot.width() - 1;
  // Edges start just outside the plot and move outward by each axis's width, so several axes on
  // one side stand side by side.
  int leftEdge = FPlot.left() - 1, rightEdge = rightX + 1;
  bool grid = true;  // the first visible axis draws the horizontal grid
  for (const auto& a : FAxes) {
    if (!a.Visible) continue;
    // Index by pointer difference, since the range-for gives no index.
    const int index = static_cast<int>(&a - FAxes.data());
    const double step = ValueStep(a.Max - a.Min, FPlot.height(), kMinValuePx);
    const int edge = a.Right ? rightEdge : leftEdge;
    p.setPen(BgrToColor(a.Color));
    for (double v = FirstTick(a.Min, step); v <= a.Max + step * 1e-9; v += step) {
      const int y = static_cast<int>(std::lround(YOfValue(index, v)));
      // Only the first visible axis draws horizontal grid lines; the pen is switched back to the
      // axis colour for ticks and labels.
      if (grid) {
        p.setPen(kGridColor);
        p.drawLine(FPlot.left(), y, rightX, y);
        p.setPen(BgrToColor(a.Color));
      }
      const QString text = ValueText(v, step);
      const int tw = fm.horizontalAdvance(text);
      if (a.Right) {
        p.drawLine(edge, y, edge + kTick, y);
        p.drawText(edge + kTick + kGap, y - FLabelHeight / 2 + fm.ascent(), text);
      } else {
        p.drawLine(edge - kTick, y, edge, y);
        p.drawText(edge - kTick - kGap - tw, y - FLabelHeight / 2 + fm.ascent(), text);
      }
    }
    const int titleX = a.Right ? edge + kTick + kGap : edge - kTick - kGap - fm.horizontalAdvance(a.Title);
    p.drawText(titleX, FPlot.top() - FLabelHeight / 2 - kGap - fm.descent(), a.Title);
    // Later axes draw no grid; the edge for this side then moves past this axis's column.
    grid = false;
    (a.Right ? rightEdge : leftEdge) += (a.Right ? 1 : -1) * FAxisWidth[static_cast<size_t>(index)];
  }
  if (FTimeAxisVisible) {
    const double step = TimeStep(FTimeMax - FTimeMin, FPlot.width(), kMinTimePx);
    p.setPen(Qt::black);
    // Each time tick gets a grid line inside the plot, a tick below it and a centred label.
    for (double t = FirstTick(FTimeMin, step); t <= FTimeMax + step * 1e-9; t += step) {
      const int x = static_cast<int>(std::lround(XOfTime(t)));
      p.setPen(kGridColor);
      p.drawLine(x, FPlot.top(), x, bottom);
      p.setPen(Qt::black);
      p.drawLine(x, bottom + 1, x, bottom + kTick);
      const QString text = FormatTime(t);
      p.drawText(x - fm.horizontalAdvance(text) / 2, bottom + kTick + kGap + fm.ascent(), text);
    }
  }
  p.setPen(kFrameColor);
  p.setBrush(Qt::NoBrush);
  // The frame lies one pixel outside the plot on the left and top.
  p.drawRect(FPlot.adjusted(-1, -1, 0, 0));
}

void TChart::PaintSeries(QPainter& p, const TChartSeries& s) {
  switch (s.Kind) {
    case TChartKind::Line:
    case TChartKind::Area:
      PaintLine(p, s);
      break;
    case TChartKind::Points:
    case TChartKind::Segments:
      PaintMarks(p, s);
      break;
    case TChartKind::Level: {
      if (s.Points.empty()) break;
      // Rounded to a whole pixel; only Points[0] is used.
      const double y = std::round(YOfValue(s.Axis, s.Points[0].V));
      p.setPen(QPen(BgrToColor(s.Color), s.Width));
      p.drawLine(QPointF(FPlot.left(), y), QPointF(FPlot.left() + FPlot.width() - 1, y));
      break;
    }
  }
}

void TChart::PaintLine(QPainter& p, const TChartSeries& s) {
  if (s.Points.empty()) return;
  FPath.clear();
  const auto& pts = s.Points;
  // More points than columns: per column the lowest and the highest value in the order they came.
  const bool thin = !s.Stairs && pts.size() > 2 * static_cast<size_t>(FPlot.width());
  if (thin) {
    size_t i = 0;
    while (i < pts.size()) {
      // Consecutive points in the same pixel column form one run, which adds at most two path
      // points: its minimum and maximum in their original order. Example: values 3, 9, 1 give 9
      // then 1.
      const double col = std::floor(XOfTime(pts[i].T));
      size_t lo = i, hi = i, j = i + 1;
      for (; j < pts.size() && std::floor(XOfTime(pts[j].T)) == col; ++j) {
        if (pts[j].V < pts[lo].V) lo = j;
        if (pts[j].V > pts[hi].V) hi = j;
      }
      const size_t a = std::min(lo, hi), b = std::max(lo, hi);
      FPath.emplace_back(col, YOfValue(s.Axis, pts[a].V));
      if (b != a) FPath.emplace_back(col, YOfValue(s.Axis, pts[b].V));
      i = j;
    }
  } else {
    for (size_t i = 0; i < pts.size(); ++i) {
      const QPointF q(XOfTime(pts[i].T), YOfValue(s.Axis, pts[i].V));
      // For stairs, a horizontal step at the previous y is inserted before each vertical rise.
      if (s.Stairs && i > 0) FPath.emplace_back(q.x(), FPath.back().y());
      FPath.push_back(q);
    }
    if (s.Stairs && s.StepToEnd)
      FPath.emplace_back(std::max(XOfTime(DataEnd()), FPath.back().x()), FPath.back().y());
  }
  if (s.Kind == TChartKind::Area) {
    // An area is closed down to the axis minimum at its last and first x. It is filled at alpha 80
    // with no outline, and no line is drawn.
    const double base = YOfValue(s.Axis, Axis(s.Axis).Min);
    FPath.emplace_back(FPath.back().x(), base);
    FPath.emplace_back(FPath.front().x(), base);
    QColor c = BgrToColor(s.Color);
    c.setAlpha(80);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(FPath.data(), static_cast<int>(FPath.size()));
    p.setBrush(Qt::NoBrush);
    return;
  }
  // A lone point is doubled so the polyline has two points.
  if (FPath.size() == 1) FPath.push_back(FPath.front());
  const int n = static_cast<int>(FPath.size());
  // Width 1, or antialiasing, strokes the path with a real pen.
  if (s.Width <= 1 || p.testRenderHint(QPainter::Antialiasing)) {
    p.setPen(QPen(BgrToColor(s.Color), s.Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(FPath.data(), n);
    return;
  }
  // A wide line as one-pixel lines moved right and down: dozens of times faster than stroking
  // thousands of short segments, and the same pixels but for the joins.
  p.setPen(QPen(BgrToColor(s.Color), 1));
  for (int dx = 0; dx < s.Width; ++dx)
    for (int dy = 0; dy < s.Width; ++dy) {
      // Only offsets along one axis are drawn: width 3 gives five passes, (0,0), (1,0), (2,0),
      // (0,1) and (0,2).
      if (dx != 0 && dy != 0) continue;
      p.translate(dx, dy);
      p.drawPolyline(FPath.data(), n);
      p.translate(-dx, -dy);
    }
}

void TChart::PaintMarks(QPainter& p, const TChartSeries& s) {
  const QColor c = BgrToColor(s.Color);
  const int half = s.MarkSize / 2;
  p.setPen(QPen(c, s.Width));
  if (s.Kind == TChartKind::Segments) {
    // Points are taken in pairs; an odd last point is not drawn.
    for (size_t i = 0; i + 1 < s.Points.size(); i += 2) {
      const int x = static_cast<int>(std::lround(XOfTime(s.Points[i].T)));
      const int y1 = static_cast<int>(std::lround(YOfValue(s.Axis, s.Points[i].V)));
      const int y2 = static_cast<int>(std::lround(YOfValue(s.Axis, s.Points[i + 1].V)));
      p.drawLine(x, y1, x, y2);
      p.drawLine(x - half, y1, x + half, y1);
      p.drawLine(x - half, y2, x + half, y2);
    }
    return;
  }
  for (const auto& pt : s.Points) {
    const int x = static_cast<int>(std::lround(XOfTime(pt.T)));
    const int y = static_cast<int>(std::lround(YOfValue(s.Axis, pt.V)));
    // Each point gets a filled MarkSize square centred on it, off by the integer half.
    p.fillRect(x - half, y - half, s.MarkSize, s.MarkSize, c);
  }
}

std::optional<QRectF> TChart::FreePlace(const QRectF& wanted) const {
  // Texts may sit from one label height above the plot down to its bottom.
  const double top = FPlot.top() - FLabelHeight - kGap, bottom = FPlot.top() + FPlot.height();
  const double h = wanted.height();
  // A text taller than that band gets no place.
  if (bottom - top < h) return std::nullopt;
  // Candidate tops: the wanted one, and just above or below every text in the way.
  std::vector<double> tops{std::clamp(wanted.top(), top, bottom - h)};
  for (const auto& t : FTextPlaces) {
    // Only placed texts overlapping horizontally offer candidates above and below themselves.
    if (t.Rect.right() <= wanted.left() || t.Rect.left() >= wanted.right()) continue;
    for (const double y : {t.Rect.top() - h - 1, t.Rect.bottom() + 1})
      if (y >= top && y + h <= bottom) tops.push_back(y);
  }
  // The nearest first, up before down.
  std::stable_sort(tops.begin(), tops.end(), [&](double a, double b) {
    const double da = std::fabs(a - wanted.top()), db = std::fabs(b - wanted.top());
    // At equal distance the smaller y, the higher place, comes first; stable_sort keeps the wanted
    // top ahead of equal candidates.
    return da != db ? da < db : a < b;
  });
  for (const double y : tops) {
    const QRectF r(wanted.left(), y, wanted.width(), h);
    if (std::none_of(FTextPlaces.begin(), FTextPlaces.end(), [&](const TChartTextPlace& t) { return t.Rect.intersects(r); }))
      return r;
  }
  return std::nullopt;
}

void TChart::PaintTexts(QPainter& p) {
  // Emptied each paint and filled as texts are placed, so each new text avoids all earlier ones.
  FTextPlaces.clear();
  const QFontMetricsF fm(FFont, p.device());
  const double left = FPlot.left(), right = FPlot.left() + FPlot.width();
  // The level lines' titles first, over their lines at the left of the plot.
  for (size_t si = 0; si < FSeries.size(); ++si) {
    const TChartSeries& s = FSeries[si];
    if (!s.Visible || s.Kind != TChartKind::Level || s.Title.isEmpty() || s.Points.empty()) continue;
    const double y = std::round(YOfValue(s.Axis, s.Points[0].V));
    // A title is cut to the plot width less the 4 px indent.
    const double w = std::min(fm.horizontalAdvance(s.Title), right - left - 4);
    const auto place = FreePlace(QRectF(left + 4, y - kGap - fm.height(), w, fm.height()));
    if (!place) continue;
    FTextPlaces.push_back({static_cast<int>(si), -1, *place});
    p.setPen(BgrToColor(s.Color));
    p.drawText(QPointF(place->left(), place->top() + fm.ascent()), s.Title);
  }
  // Then the points' labels, series by series, each over its point or moved to the nearest free
  // place up or down; one that finds none is left out rather than written over another text.
  for (size_t si = 0; si < FSeries.size(); ++si) {
    TChartSeries& s = FSeries[si];
    if (!s.Visible || s.Labels.empty()) continue;
    // Only labels not yet prepared since the last font change or Clear are prepared.
    for (; s.LaidOut < s.Labels.size(); ++s.LaidOut) s.Labels[s.LaidOut].prepare(QTransform(), FFont);
    p.setPen(BgrToColor(s.Color));
    for (size_t i = 0; i < s.Labels.size() && i < s.Points.size(); ++i) {
      const QStaticText& text = s.Labels[i];
      if (text.text().trimmed().isEmpty()) continue;
      const double x = XOfTime(s.Points[i].T);
      // Points left or right of the plot get no label; one pixel of leeway is allowed on the left.
      if (x < left - 1 || x > right) continue;
      const QSizeF size = text.size();
      // The label's bottom sits half a mark above its point.
      const double y = YOfValue(s.Axis, s.Points[i].V) - size.height() - s.MarkSize / 2.0;
      // Centred on the point but shifted to stay inside the plot, and no wider than it.
      const QRectF wanted(std::clamp(x - size.width() / 2, left, std::max(left, right - size.width())), y,
                          std::min(size.width(), right - left), size.height());
      const auto place = FreePlace(wanted);
      if (!place) continue;
      FTextPlaces.push_back({static_cast<int>(si), static_cast<int>(i), *place});
      p.drawStaticText(place->topLeft(), text);
    }
  }
}

void TChart::PaintVLine(QPainter& p, double t, TColor c, Qt::PenStyle style) {
  const double x = std::round(XOfTime(t));
  // Drawn only when the rounded x falls on one of the plot's columns.
  if (x < FPlot.left() || x >= FPlot.left() + FPlot.width()) return;
  p.setPen(QPen(BgrToColor(c), 1, style));
  p.drawLine(QPointF(x, FPlot.top()), QPointF(x, FPlot.top() + FPlot.height() - 1));
}

}  // namespace kv
