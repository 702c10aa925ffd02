#include "fOptionsPreview.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv {
namespace {

constexpr double kPxPerMm = 4.0;
constexpr int kSamples = 500;  // one second at 500 samples per second

// One averaged complex in millivolts: P, QRS and T waves as smooth bumps; shift lowers the ST
// segment (mV) between the end of QRS and the T wave.
double ComplexMv(int i, double stShift) {
  auto bump = [](double x, double centre, double width, double height) {
    const double d = (x - centre) / width;
    return height * std::exp(-d * d);
  };
  const double x = i;
  double mv = bump(x, 110, 18, 0.15) + bump(x, 190, 5, -0.12) + bump(x, 205, 7, 1.4) + bump(x, 220, 6, -0.3) +
              bump(x, 330, 35, 0.35);
  if (x > 228 && x < 300) mv += stShift * std::sin((x - 228) / 72.0 * 3.14159265 / 2 + 0.6);
  return mv;
}

}  // namespace

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

TColorPreview::TColorPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pbPreview"));
  setAccessibleName(QStringLiteral("Вид ЭКГ"));
  setMinimumSize(300, 200);
}

void TColorPreview::SetColors(const std::array<TColor, 9>& colors) {
  FColors = colors;
  update();
}

void TColorPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, ToQColor(FColors[0]));
  // 1 mm grid, then the 5 mm grid over it.
  for (int step : {1, 5}) {
    p.setPen(QPen(ToQColor(FColors[step == 1 ? 1 : 2]), step == 1 ? 0.5 : 1.0));
    for (double x = 0; x < r.width(); x += kPxPerMm * step) p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    for (double y = 0; y < r.height(); y += kPxPerMm * step) p.drawLine(QPointF(0, y), QPointF(r.width(), y));
  }
  // 50 mm/s: one sample is 0.1 mm; 10 mm/mV.
  p.setRenderHint(QPainter::Antialiasing);
  const double baseY = r.height() * 0.62;
  const double left = 20;
  auto drawComplex = [&](double stShift, const QColor& colour) {
    QPainterPath path;
    for (int i = 0; i < kSamples; ++i) {
      const QPointF pt(left + i * 0.1 * kPxPerMm, baseY - ComplexMv(i, stShift) * 10 * kPxPerMm);
      if (i == 0) {
        path.moveTo(pt);
      } else {
        path.lineTo(pt);
      }
    }
    p.setPen(QPen(colour, 1.6));
    p.drawPath(path);
  };
  drawComplex(0.0, ToQColor(FColors[3]));
  drawComplex(-0.12, ToQColor(FColors[4]));

  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(ToQColor(FColors[5]));
  p.drawText(QPointF(6, 16), QStringLiteral("V5"));
  // The ST value on its background, in the corner.
  const QString st = QStringLiteral("ST -0.12");
  const QRectF box(r.width() - 84, 4, 80, 20);
  p.fillRect(box, ToQColor(FColors[7]));
  p.setPen(ToQColor(FColors[6]));
  p.drawText(box, Qt::AlignCenter, st);
  // The alarm colour as the frame of the value that would raise an alarm.
  p.setPen(QPen(ToQColor(FColors[8]), 2));
  p.drawRect(box.adjusted(-1, -1, 1, 1));
}

}  // namespace kv
