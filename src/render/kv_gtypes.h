#pragma once
// What every drawing routine shares: rectangles with right and bottom edges outside (as the
// layout rules count them), the configuration's colours (BGR integers) and fonts by the names the
// configuration and the reports use, mapped to metric-compatible families present on the system.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

namespace kv {

using TColor = int32_t;

// Left, top inside; right, bottom just outside.
struct TPxRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  TPxRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  TPxRect Intersected(const TPxRect& o) const;
  QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
  bool operator==(const TPxRect&) const = default;
};

// A stored colour: red in the low byte, then green, then blue.
QColor BgrToColor(TColor bgr);
TColor ColorToBgr(const QColor& c);

// The contrast of two colours as the ratio of their relative luminances (1 to 21; sRGB, each
// lightened by 0.05).
double ContrastRatio(TColor a, TColor b);
// A thin line's colour made readable on a background: kept when it stands out at least 7:1,
// otherwise mixed towards black (on a light background) or white (on a dark one) just until it does.
TColor ReadableOn(TColor line, TColor back);

// The nine ECG colours of the configuration.
struct TEcgColors {
  TColor EcgBack = 16777215;         // white
  TColor Grid1mm = 12698111;         // R 255, G 193, B 193
  TColor Grid5mm = 255;              // red
  TColor LeadName = 8388672;         // R 64, G 0, B 128
  TColor StValue = 0;
  TColor StBack = 16711808;          // R 128, G 0, B 255
  TColor FirstMediane = 9868950;     // grey 150
  TColor CurrMediane = 0;
  TColor Alarm = 200;                // R 200

  // The process configuration's colours; the defaults above without one.
  static TEcgColors FromConfig();
};

// The drawing switches of the configuration (all defaults without one).
struct TEcgDrawOpts {
  bool Show1mmGrid = true;
  bool Show5mmGrid = true;
  bool ShowStPointJ = false;
  bool UseRelativeStAnalysis = true;
  double AmplScale = 0.00499;  // millivolts per sample count
  static TEcgDrawOpts FromConfig();
};

// The installed family for a name used by the program: "Arial" -> "Liberation Sans", "Courier" and
// "Courier New" -> "Liberation Mono", "Times New Roman" -> "Liberation Serif"; other names as given.
QString FontFamily(const std::string& name);
// A font by size in points (the paint device's resolution makes the pixels).
QFont MakeFont(const std::string& name, int pointSize, bool bold = false);
// A font by its character height in pixels.
QFont MakeFontPx(const std::string& name, int pixelHeight, bool bold = false);

// Characters drawn as Unicode instead of symbol fonts.
inline constexpr char16_t kDeltaChar = u'\u0394';  // capital Greek delta
inline constexpr char16_t kCheckChar = u'\u2714';  // heavy check mark
inline constexpr char16_t kCrossChar = u'\u2718';  // heavy ballot X

}  // namespace kv

namespace kv {
// Millivolts of one sample count: the configuration's device scale, 0.00499 without one.
double DeviceAmplScale();
// Text drawn with its top-left corner at (x, y), as the layout rules place it.
void TextOut(class QPainter& p, int x, int y, const QString& text);
int TextWidth(const class QPainter& p, const QString& text);
int TextHeight(const class QPainter& p);
}  // namespace kv
