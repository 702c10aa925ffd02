/*
 * Implements the shared drawing helpers: rectangle clipping, conversion between stored BGR
 * integers and QColor, and a contrast check that mixes a line colour towards black or white until
 * it reads against its background. It also builds the colour and switch sets from the
 * configuration, creates fonts through family substitution, and places text by its top-left corner
 * using the painter's current font.
 */
#include "kv_gtypes.h"

#include <algorithm>
#include <cmath>

#include "kv_config.h"

namespace kv {

// Disjoint rectangles give an empty rectangle, not a reversed one: right and bottom are pulled
// back to left and top, so Width and Height become 0 and never go negative.
TPxRect TPxRect::Intersected(const TPxRect& o) const {
  TPxRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// The low byte is red: 33023 (0x80FF) gives R 255, G 128, B 0.
QColor BgrToColor(TColor bgr) {
  const auto v = static_cast<uint32_t>(bgr);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColor ColorToBgr(const QColor& c) {
  return static_cast<TColor>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                             (static_cast<uint32_t>(c.blue()) << 16));
}

namespace {

double Luminance(TColor c) {
  const QColor q = BgrToColor(c);
  const auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(q.red()) + 0.7152 * lin(q.green()) + 0.0722 * lin(q.blue());
}

constexpr double kReadableContrast = 7.0;

}  // namespace

double ContrastRatio(TColor a, TColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Example: red (255) on white has contrast 1.05 / 0.2626, about 4.0, so it is mixed towards black
// in 5 percent steps. Step 5 gives R 191, still under 7:1, and step 6 gives R 179, which passes.
// If no step passes, the loop ends at t = 1 and returns the pure target colour.
TColor ReadableOn(TColor line, TColor back) {
  if (ContrastRatio(line, back) >= kReadableContrast) return line;
  // Black stands out more than white on a background of luminance above 0.179.
  const int target = Luminance(back) > 0.179 ? 0 : 255;
  const QColor from = BgrToColor(line);
  TColor mixed = line;
  for (int step = 1; step <= 20; ++step) {
    const double t = step / 20.0;
    const auto mix = [&](int v) { return static_cast<int>(std::lround(v + (target - v) * t)); };
    mixed = ColorToBgr(QColor(mix(from.red()), mix(from.green()), mix(from.blue())));
    if (ContrastRatio(mixed, back) >= kReadableContrast) break;
  }
  return mixed;
}

TEcgColors TEcgColors::FromConfig() {
  TEcgColors c;
  // Without a loaded configuration (null gKVConfig) the member defaults are returned unchanged;
  // FromConfig of the options works the same way.
  if (const TKVConfig* cfg = gKVConfig) {
    c.EcgBack = cfg->EcgBackColor;
    c.Grid1mm = cfg->Grid1mmColor;
    c.Grid5mm = cfg->Grid5mmColor;
    c.LeadName = cfg->LeadNameColor;
    c.StValue = cfg->StValueColor;
    c.StBack = cfg->StBackColor;
    c.FirstMediane = cfg->FirstMedianeColor;
    c.CurrMediane = cfg->CurrMedianeColor;
    c.Alarm = cfg->AlarmColor;
  }
  return c;
}

TEcgDrawOpts TEcgDrawOpts::FromConfig() {
  TEcgDrawOpts o;
  if (const TKVConfig* cfg = gKVConfig) {
    o.Show1mmGrid = cfg->GetShow1mmEcgGrid();
    o.Show5mmGrid = cfg->GetShow5mmEcgGrid();
    o.ShowStPointJ = cfg->ShowStPointJ;
    o.UseRelativeStAnalysis = cfg->UseRelativeStAnalysis;
    o.AmplScale = cfg->GetDeviceAmplScale();
  }
  return o;
}

// Only exact, case-sensitive names are mapped; any other name passes through as given.
QString FontFamily(const std::string& name) {
  if (name == "Arial" || name == "Helvetica") return QStringLiteral("Liberation Sans");
  if (name == "Courier" || name == "Courier New") return QStringLiteral("Liberation Mono");
  if (name == "Times New Roman" || name == "Times") return QStringLiteral("Liberation Serif");
  return QString::fromStdString(name);
}

QFont MakeFont(const std::string& name, int pointSize, bool bold) {
  QFont f(FontFamily(name));
  // Sizes below 1 are raised to 1, so a zero or negative size never reaches the font.
  f.setPointSize(std::max(1, pointSize));
  f.setBold(bold);
  return f;
}

QFont MakeFontPx(const std::string& name, int pixelHeight, bool bold) {
  QFont f(FontFamily(name));
  f.setPixelSize(std::max(1, pixelHeight));
  f.setBold(bold);
  return f;
}

}  // namespace kv

#include <QFontMetrics>
#include <QPainter>

namespace kv {

double DeviceAmplScale() { return gKVConfig ? gKVConfig->GetDeviceAmplScale() : 0.00499; }

void TextOut(QPainter& p, int x, int y, const QString& text) {
  // drawText takes the baseline, so adding the ascent puts the top of the text at y.
  p.drawText(x, y + p.fontMetrics().ascent(), text);
}

int TextWidth(const QPainter& p, const QString& text) { return p.fontMetrics().horizontalAdvance(text); }

int TextHeight(const QPainter& p) { return p.fontMetrics().height(); }

}  // namespace kv
