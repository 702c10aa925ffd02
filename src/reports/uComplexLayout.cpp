#include "uComplexLayout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "kv_gtypes.h"
#include "kv_types.h"

namespace kv {

namespace {

constexpr int kLargestPx = 23;  // 3.3 mm at 7 px a millimetre
constexpr int kSmallestPx = 12;
constexpr double kSlack = 1.04;  // room for the glyphs of another device drawing a little wider

double WidthMm(const QFont& f, const QString& text, double ppm) {
  return QFontMetricsF(f).horizontalAdvance(text) * kSlack / ppm;
}

double LineMm(const QFont& f, double ppm) { return QFontMetricsF(f).height() / ppm; }

}  // namespace

QFont ComplexFont(int px, bool bold) { return MakeFontPx("Arial", px, bold); }

QRectF TComplexLayout::Text(double x, int lead) const {
  const double top = RowsTop + (lead % Rows) * RowH();
  return {LeadX(x, lead), top, ComplexW + (Leads > 6 && lead <= 5 ? 0 : 2), TextLines * TextLineH};
}

QRectF TComplexLayout::Cell(double x, int lead) const {
  const double top = RowsTop + (lead % Rows) * RowH() + TextLines * TextLineH;
  return {LeadX(x, lead), top, ComplexW, CellUp + CellDown};
}

double TComplexLayout::Baseline(int lead) const {
  return RowsTop + (lead % Rows) * RowH() + TextLines * TextLineH + CellUp;
}

TComplexLayout LayoutComplexes(const TComplexLayoutInput& in) {
  TComplexLayout l;
  const double ppm = in.PxPerMm;
  l.Leads = std::max(1, in.Leads);
  l.Rows = std::min(6, l.Leads);
  l.FirstSample = in.FirstSample;
  l.LastSample = std::max(in.LastSample, in.FirstSample + 1);
  const int speed = std::max(1, in.Speed);
  l.ComplexW = std::ceil(speed * (l.LastSample - l.FirstSample) / double(kSamplesPerSecond));
  l.ColumnW = l.Leads > 6 ? 2 * l.ComplexW + 5 : l.ComplexW + 4;

  // The header lines as large as the widest of them lets them be in the column.
  double widest = 0;
  for (l.HeaderFontPx = kLargestPx; l.HeaderFontPx > kSmallestPx; --l.HeaderFontPx) {
    const QFont f = ComplexFont(l.HeaderFontPx);
    widest = 0;
    for (const QString& s : in.HeaderLines) widest = std::max(widest, WidthMm(f, s, ppm));
    if (widest <= l.ColumnW - 1) break;
  }
  l.HeaderLineH = LineMm(ComplexFont(l.HeaderFontPx), ppm);

  // A lead's line: its name at the left (first column), its value with the difference sign at the right.
  for (l.TextFontPx = kLargestPx; l.TextFontPx > kSmallestPx; --l.TextFontPx) {
    const QFont f = ComplexFont(l.TextFontPx);
    double name = 0;
    for (const QString& n : in.LeadNames) name = std::max(name, WidthMm(f, n, ppm));
    const double need = name + WidthMm(f, QStringLiteral("XX-0.00"), ppm);
    if (need <= l.ComplexW) break;
  }
  l.TextLineH = LineMm(ComplexFont(l.TextFontPx), ppm);
  l.TextLines = in.ShowJ ? 2 : 1;
  l.RowsTop = l.HeaderTop + l.HeaderLines * l.HeaderLineH + 0.5;
  const double scaleLine = LineMm(ComplexFont(l.ScaleFontPx), ppm);

  // The wanted gain when the picture fits a page with it, else half of it, and so on.
  for (double gain = std::max(1, in.Ampl);; gain /= 2) {
    l.Gain = gain;
    l.GainReduced = gain < in.Ampl;
    double nominal = std::round(2.0 * gain);
    if (l.Leads == 3) nominal = std::round(nominal * 1.3);
    l.CellUp = std::max(std::round(nominal * 0.6), std::ceil(in.UpMv * gain + 1));
    l.CellDown = std::max(nominal - std::round(nominal * 0.6), std::ceil(in.DownMv * gain + 1));
    l.FooterH = std::max(gain + 2, scaleLine + 1);
    l.HeightMm = l.RowsTop + l.Rows * l.RowH() + 0.5 + l.FooterH;
    if (l.HeightMm <= in.MaxHeightMm || gain <= 2.5) break;
  }
  return l;
}

}  // namespace kv
