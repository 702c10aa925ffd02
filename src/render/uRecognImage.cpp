/*
 * Paints the recognition review's complex and the ST bar chart. PaintRecognComplex only draws what
 * the review has already placed in pixels. TSTBarChart::Paint keeps the data and the plot
 * rectangle it computed, so XOf, YOf and StageAt work on the last painted chart. Before any Paint,
 * StageAt sees an empty rectangle and answers -1.
 */
#include "uRecognImage.h"

#include <QPainterPath>
#include <cmath>
#include <vector>

#include "kv_chart.h"
#include "kv_graphics.h"

namespace kv {

namespace {
const QColor kInfoBack(255, 255, 225);  // the pale yellow of hints
}

void PaintRecognComplex(QPainter& p, const TRecognReview& review) {
  p.save();
  const int w = review.ImageWidth(), h = review.ImageHeight();
  p.fillRect(QRect(0, 0, w, h), kInfoBack);
  // Without a complex only the background and the centred notice are drawn, and the painter is
  // restored before the early return.
  if (!review.HasComplex()) {
    p.setPen(Qt::darkGray);
    p.setFont(MakeFontPx("Arial", 16, true));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Нет данных"));
    p.restore();
    return;
  }
  p.setFont(MakeFontPx("Arial", 16, true));
  p.setPen(QColor(192, 192, 192));
  p.drawText(QRect(5, 10, 500, 300), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(review.QRSType()));

  p.setRenderHint(QPainter::Antialiasing, false);
  std::vector<QPoint> pts;
  pts.reserve(review.Curve().size());
  for (const TReviewPoint& c : review.Curve()) pts.emplace_back(c.X, c.Y);
  p.setPen(QPen(Qt::black, 1));
  p.drawPolyline(pts.data(), static_cast<int>(pts.size()));

  p.setFont(MakeFont("Courier", 12, true));
  for (const TReviewLine& l : review.Lines()) {
    if (!l.Enabled) continue;
    p.setPen(QPen(l.Green() ? QColor(0, 128, 0) : QColor(255, 0, 0), 1));
    p.drawLine(l.P1.X, l.P1.Y, l.P2.X, l.P2.Y);
    p.setPen(QColor(0, 0, 255));
    const QString label = QString::fromStdString(l.Label);
    // Time lines put their label Margin pixels above the image's foot; other lines put it at their
    // right end, raised 7 px plus half a text height.
    if (l.Kind == TReviewLineKind::Time)
      TextOut(p, l.P1.X - 4, h - l.Margin, label);
    else
      TextOut(p, l.P2.X, l.P2.Y - 7 - TextHeight(p) / 2, label);
  }
  p.restore();
}

double TSTBarChart::XOf(double v) const {
  const double span = FData.XMax - FData.XMin;
  // A zero or negative span counts as 1, so a degenerate range never divides by zero.
  return FPlot.left() + (v - FData.XMin) / (span > 0 ? span : 1) * FPlot.width();
}

double TSTBarChart::YOf(double v) const {
  const double span = FData.AxisMax - FData.AxisMin;
  // Values grow upward from AxisMin at the plot's bottom. For example, an axis of -2..2 on a 200
  // px plot puts 0 100 px above the bottom.
  return FPlot.bottom() - (v - FData.AxisMin) / (span > 0 ? span : 1) * FPlot.height();
}

void TSTBarChart::Paint(QPainter& p, const QRect& area, const TSTChartData& data, int selectedStage) {
  FData = data;
  p.save();
  p.fillRect(area, Qt::white);
  p.setFont(MakeFontPx("Arial", 12));
  const int th = TextHeight(p);
  const int axisW = TextWidth(p, QStringLiteral("-000.0")) + 8;
  // This leaves room on the left for labels as wide as "-000.0", one text row above for the title
  // and two rows below for bar labels.
  FPlot = QRect(area.left() + axisW, area.top() + th + 6, area.width() - axisW - 8, area.height() - 3 * th - 14);
  // A plot this small gets only the white background.
  if (FPlot.width() < 10 || FPlot.height() < 10) {
    p.restore();
    return;
  }
  p.setPen(Qt::black);
  p.drawText(QRect(area.left(), area.top() + 2, area.width(), th), Qt::AlignHCenter,
             QString::fromStdString(data.Title));
  // Value axis with round ticks.
  const double step = TChart::ValueStep(data.AxisMax - data.AxisMin, FPlot.height(), 2 * th);
  p.setPen(QColor(220, 220, 220));
  for (double v = std::ceil(data.AxisMin / step) * step; v <= data.AxisMax; v += step)
    p.drawLine(FPlot.left(), static_cast<int>(YOf(v)), FPlot.right(), static_cast<int>(YOf(v)));
  p.setPen(Qt::black);
  for (double v = std::ceil(data.AxisMin / step) * step; v <= data.AxisMax; v += step) {
    // Values within a thousandth of a step of zero print as 0, so accumulated rounding cannot show
    // "-0.0". One decimal is used when the step is below 1.
    const QString t = QString::number(std::fabs(v) < step / 1000 ? 0.0 : v, 'f', step < 1 ? 1 : 0);
    TextOut(p, FPlot.left() - 4 - TextWidth(p, t), static_cast<int>(YOf(v)) - th / 2, t);
  }
  p.drawRect(FPlot);
  // Bars from 0.
  const double barW = std::max(3.0, (XOf(0.8) - XOf(0)));
  const double y0 = YOf(0);
  for (const TSTBar& b : data.Bars) {
    const double xc = XOf(b.X);
    // The bar runs from the zero line to its value, upward or downward, and is at least 1 px high.
    const QRectF r(xc - barW / 2, std::min(y0, YOf(b.Value)), barW, std::max(1.0, std::fabs(YOf(b.Value) - y0)));
    p.fillRect(r, b.Alarm ? QColor(255, 0, 0) : QColor(0, 128, 0));
    p.setPen(Qt::black);
    p.drawRect(r);
    if (!b.Label.empty()) {
      const QString label = QString::fromStdString(b.Label);
      p.drawText(QRectF(xc - 40, FPlot.bottom() + 3, 80, 2 * th + 2), Qt::AlignHCenter | Qt::AlignTop, label);
    }
  }
  // The corridor.
  for (const TSTCorridorLine& l : data.Lines) {
    if (!l.Visible) continue;
    p.setPen(QPen(l.IsJ ? QColor(0, 0, 255) : QColor(255, 0, 0), 1, Qt::DashLine));
    const int y = static_cast<int>(std::lround(YOf(l.Value)));
    p.drawLine(FPlot.left(), y, FPlot.right(), y);
  }
  // The selected stage.
  if (selectedStage >= 0) {
    double from = 0, to = 0;
    data.GroupSpan(selectedStage, from, to);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(XOf(from), FPlot.top() + 1, XOf(to) - XOf(from), FPlot.height() - 2));
  }
  p.restore();
}

int TSTBarChart::StageAt(QPoint pt) const {
  if (!FPlot.contains(pt) || FPlot.width() <= 0) return -1;
  // This is the inverse of XOf: the pixel column becomes a data x, which the data maps to a stage.
  const double v = FData.XMin + (pt.x() - FPlot.left()) * (FData.XMax - FData.XMin) / FPlot.width();
  return FData.StageAt(v);
}

}  // namespace kv
