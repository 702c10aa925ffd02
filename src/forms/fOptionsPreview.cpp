#include "fOptionsPreview.h"

#include <QPainter>
#include <cmath>

#include "kv_classes.h"
#include "kv_graphics.h"
#include "kv_gtypes.h"
#include "uCECGPainter.h"

namespace kv {
namespace {

constexpr int kLeadV5 = 10;
constexpr int kCentre = 250;  // the R peak's sample in a complex

// One averaged complex of 500 samples (one second) in the stored sign and scale of the complexes:
// P, QRS and T waves as smooth bumps; stShift (mV) lowers the ST segment between J and the T wave.
TSmintV Complex(double stShift) {
  auto bump = [](double x, double centre, double width, double height) {
    const double d = (x - centre) / width;
    return height * std::exp(-d * d);
  };
  TSmintV v(TCECGPainter::kComplexLen);
  for (int i = 0; i < TCECGPainter::kComplexLen; ++i) {
    const double x = i - (kCentre - 205);
    double mv = bump(x, 110, 18, 0.15) + bump(x, 190, 5, -0.12) + bump(x, 205, 7, 1.4) + bump(x, 220, 6, -0.3) +
                bump(x, 330, 35, 0.35);
    if (x > 228 && x < 300) mv += stShift * std::sin((x - 228) / 72.0 * 3.14159265 / 2 + 0.6);
    v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(-mv * 100));
  }
  return v;
}

TDrawDescript Source(double stShift, TColor line, const std::array<TColor, 9>& c, const TPxRect& cell) {
  TDrawDescript d;
  d.Values = Complex(stShift);
  TWavePoints& p = d.Frd.Points[kLeadV5];
  p.Center = kCentre;
  p.TCenter = 0.5f;
  p.JPoint = p.TCenter + 24.0f / kSamplesPerSecond;
  p.IPoint = p.TCenter + 64.0f / kSamplesPerSecond;
  d.Frd.Measures[kLeadV5].AmplJ = static_cast<float>(stShift * 10);
  d.Frd.Measures[kLeadV5].AmplST = static_cast<float>(stShift * 10);
  d.LineColor = line;
  d.NameColor = c[5];
  d.TextColor = c[6];
  d.FillColor = c[7];
  d.Rect = cell;
  return d;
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
  const TPxRect all{0, 0, width(), height()};
  p.fillRect(rect(), BgrToColor(FColors[0]));
  gf_DrawGrid_2(p, false, true, FColors[1], FColors[2], all, true, false, (logicalDpiY() > 0 ? logicalDpiY() : TScaleMan::kDefaultScreenDpi) / 25.4);
  // The initial and the current complex of V5 overlaid, the current one with an ST alarm.
  TCECGPainter painter(&p, kLeadV5, "V5", FColors[0]);
  painter.SetAlarmColor(FColors[8]);
  painter.SetShowStPointJ(true);
  painter.AddSource(Source(0.0, FColors[3], FColors, all));
  TDrawDescript current = Source(-0.12, FColors[4], FColors, all);
  current.Alarm = true;
  painter.AddSource(current);
  painter.Draw();
}

}  // namespace kv
