/*
 * Keeps a list of rulers drawn with the mouse over an image and turns each into a height or a
 * duration using the image's scale. A left press starts a ruler whose end follows the mouse until
 * the left release. A right press removes every ruler, but only when none is being drawn. OnDraw
 * XORs the rulers onto the picture, then writes each ruler's reading from GetDist beside it.
 */
#include "uChartMeasureDist.h"

#include <cmath>
#include <cstdlib>

#include "kv_exceptions.h"
#include "kv_format.h"

namespace kv {

namespace {
constexpr const char* kUnit = "src/render/uChartMeasureDist";
}

// FScale may be null; every reading is then 0.00.
TChartMeasureDist::TChartMeasureDist(const TScaleMan* scale, double amplScale) : FScale(scale), FAmplScale(amplScale) {}

void TChartMeasureDist::OnMouseDown(Qt::MouseButton button, int x, int y) {
  if (button == Qt::LeftButton) {
    // Start and End both begin at the press point, so a click without movement leaves a
    // zero-length ruler reading 0.00.
    FRulers.push_back({{x, y}, {x, y}});
    FCreating = true;
  } else if (button == Qt::RightButton && !FCreating) {
    FRulers.clear();
  }
}

bool TChartMeasureDist::OnMouseMove(int x, int y) {
  if (!FCreating) return false;
  // While FCreating is set, OnMouseDown has already pushed a ruler, so an empty list means the
  // states disagree.
  if (FRulers.empty()) throw EAssertionFailed("Assertion failure", kUnit, __LINE__);
  FRulers.back().End = {x, y};
  return true;
}

void TChartMeasureDist::OnMouseUp(Qt::MouseButton button, int x, int y) {
  // Releasing any other button leaves the drag going.
  if (button != Qt::LeftButton || !FCreating) return;
  if (FRulers.empty()) throw EAssertionFailed("Assertion failure", kUnit, __LINE__);
  FRulers.back().End = {x, y};
  FCreating = false;
}

void TChartMeasureDist::Clear() {
  FRulers.clear();
  FCreating = false;
}

void TChartMeasureDist::SetHeightMeasuring(bool on) {
  // Choosing the mode already in force keeps the rulers; switching clears them, since their
  // readings would change meaning.
  if (on == FHeight) return;
  Clear();
  FHeight = on;
}

std::string TChartMeasureDist::GetDist(int ruler) const {
  const TRuler& r = Ruler(ruler);
  if (FHeight) {
    const double ppc = FScale ? FScale->GetPixelsPerCount() : 0;
    // Only the vertical distance counts, e.g. 40 px with 4 px per count and FAmplScale 0.01 gives
    // 40 * 0.01 / 4 = "0.10 мВ"; a missing or non-positive scale gives 0.
    return Format("%0.2f %s", ppc > 0 ? std::abs(r.Start.y() - r.End.y()) * FAmplScale / ppc : 0.0, "мВ");
  }
  const double pps = FScale ? FScale->GetPixelsPerSample() : 0;
  // Only the horizontal distance counts, e.g. 100 px at 2 px per sample gives 100 * 0.002 / 2 =
  // "0.10 сек".
  return Format("%0.2f %s", pps > 0 ? std::abs(r.Start.x() - r.End.x()) * 0.002 / pps : 0.0, "сек");
}

void TChartMeasureDist::OnDraw(QPainter& c, TColor textColor) const {
  if (FRulers.empty()) return;
  c.save();
  // The lines and arrowheads are XORed in white, so they stay visible over both the background and
  // the trace.
  c.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  c.setPen(QPen(Qt::white, 1));
  auto arrow = [&](QPoint tip, int dx, int dy) {
    // A filled head of 6 px pointing along (dx, dy).
    const QPoint pts[] = {tip, tip - QPoint(6 * dx + 3 * dy, 6 * dy + 3 * dx), tip - QPoint(6 * dx - 3 * dy, 6 * dy - 3 * dx)};
    c.setBrush(Qt::white);
    c.drawPolygon(pts, 3);
  };
  for (int i = 0; i < GetActiveCount(); ++i) {
    const TRuler& r = FRulers[static_cast<size_t>(i)];
    const int x1 = std::min(r.Start.x(), r.End.x()), x2 = std::max(r.Start.x(), r.End.x());
    const int y1 = std::min(r.Start.y(), r.End.y()), y2 = std::max(r.Start.y(), r.End.y());
    if (FHeight) {
      // For a height, two horizontal lines run 10 px past the ruler's ends at its two y values,
      // with a vertical dimension line and arrows between them.
      c.drawLine(x1 - 10, r.Start.y(), x2 + 10, r.Start.y());
      c.drawLine(x1 - 10, r.End.y(), x2 + 10, r.End.y());
      const int xm = (x1 + x2) / 2;
      // The dimension line is inset by 7 px and 5 px so that it ends within the 6 px arrowheads
      // drawn at y1 and y2.
      c.drawLine(xm, y1 + 7, xm, y2 - 5);
      arrow({xm, y1}, 0, -1);
      arrow({xm, y2}, 0, 1);
    } else {
      // For a duration, two vertical lines reach 30 px beyond the ruler at its two x values,
      // joined by a horizontal dimension line at mid-height.
      c.drawLine(r.Start.x(), y1 - 30, r.Start.x(), y2 + 30);
      c.drawLine(r.End.x(), y1 - 30, r.End.x(), y2 + 30);
      const int ym = (y1 + y2) / 2;
      c.drawLine(x1 + 7, ym, x2 - 5, ym);
      arrow({x1, ym}, -1, 0);
      arrow({x2, ym}, 1, 0);
    }
  }
  // The readings are drawn normally, not XORed, so they appear in the given text colour.
  c.setCompositionMode(QPainter::CompositionMode_SourceOver);
  c.setPen(BgrToColor(textColor));
  c.setBackgroundMode(Qt::TransparentMode);
  for (int i = 0; i < GetActiveCount(); ++i) {
    const TRuler& r = FRulers[static_cast<size_t>(i)];
    const QString text = QString::fromStdString(GetDist(i));
    if (FHeight) {
      const int xm = (std::min(r.Start.x(), r.End.x()) + std::max(r.Start.x(), r.End.x())) / 2;
      // A height reading sits 8 px to the right of the dimension line, centred vertically on the
      // ruler.
      TextOut(c, xm + 8, (r.Start.y() + r.End.y()) / 2 - TextHeight(c) / 2, text);
    } else {
      const int xm = (r.Start.x() + r.End.x()) / 2;
      // A duration reading is centred under the ruler's midpoint, 8 px below it.
      TextOut(c, xm - TextWidth(c, text) / 2, (r.Start.y() + r.End.y()) / 2 + 8, text);
    }
  }
  // Restoring undoes the composition mode, pen, brush and background mode set above.
  c.restore();
}

}  // namespace kv
