#pragma once
// Drawing routines of the ECG shared by the windows and the reports: the millimetre dot grid, a
// single ECG strip, the calibration pulse, a text table, a short averaged complex with its ST values
// and a few marks. Every routine draws on the painter it is given, with the pixels per millimetre
// of that paint device given by the caller.
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "kv_gtypes.h"
#include "kv_types.h"
#include "uPhoto.h"

namespace kv {

// The dot grid over rect, counted in millimetres from the origin of the paint device; pixels outside
// rect are not touched. secondMarks: every 50 mm a dotted vertical line in colour 2 instead of dots.
// mode1mm: the 5 mm lines as dots every millimetre (the 10 mm ones in colour 2); otherwise a dot in
// colour 1 at each 5 mm crossing. heavy: doubled dots on the 10 mm lines and a dot on every
// millimetre crossing. Writes the pixels of a 32-bit image directly; other images go through
// gf_DrawGrid_2. origin: where bmp lies on the picture whose origin the millimetres count from (a
// part of a picture drawn separately); rect is in the picture's coordinates.
void gf_DrawGrid(QImage& bmp, bool secondMarks, bool gridOn, TColor color1, TColor color2, const TPxRect& rect,
                 bool mode1mm, bool heavy, double ppm, QPoint origin = {});
void gf_DrawGrid_2(QPainter& canvas, bool secondMarks, bool gridOn, TColor color1, TColor color2, const TPxRect& rect,
                   bool mode1mm, bool heavy, double ppm);

// The default length of a report strip.
inline constexpr double kStripPaperMm = 188.0;

// One lead as a report strip: at most maxMm of paper (0: no limit) from 1 mm inside rect, baseline
// 1 mV below the top (the middle for a flat lead), the lead name above the start. Returns the number
// of samples drawn.
int DrawSingleECG(QPainter& canvas, double ppm, const std::string& leadName, const TPxRect& rect, double amplitude,
                  double speed, const TSmintV& samples, double maxMm = kStripPaperMm);
// The calibration pulse: 1 mm flat, up by amplitudeMm, 1 mm, down to the baseline, 1 mm flat.
void DrawSample(QPainter& canvas, double ppm, int x, double amplitudeMm, int baselineY);
// Lines of text from (leftMm, topMm) down; returns the table's height in millimetres.
double TableOut(QPainter& canvas, double ppm, const std::vector<std::string>& lines, double topMm, double leftMm);
// Samples first..last of one lead's averaged complex from leftMm, its zero at baselineMm, with ticks
// at points I (and J); false (nothing drawn) when the snapshot has no averaged complex of the lead.
bool DrawShortComplex(QPainter& canvas, const IPhoto& photo, bool showJ, double baselineMm, double leftMm, int lead,
                      double amplitude, double speed, double ppm, int first = 160, int last = 420);
// The ST levels of a lead at points I and J ("%2.2f", mV), relative to reference when that is
// another snapshot (then Relative, marked with the difference sign when written).
struct TShortValues {
  QString I, J;
  bool Relative = false;
};
TShortValues ShortDataValues(const IPhoto& reference, const IPhoto& photo, int lead);
// Samples 160..420 of one lead's averaged complex with ticks at points I (and J) and the ST values
// above it. reference: the snapshot the values are relative to (null: absolute).
void DrawShortData(QPainter& canvas, const IPhoto& reference, const IPhoto& photo, bool showJ, bool showName,
                   double topMm, double leftMm, int lead, double amplitude, double speed, double ppm);

// One character centred in rect (the ✔ and ✘ marks and the like), font and brush restored.
void gf_DrawSymbol(QPainter& canvas, const TPxRect& rect, QChar character, int size, TColor color);
// The difference mark Δ at (x, y): two thirds of the current font size, lowered by the difference.
void gf_DrawDiffSymbol(QPainter& canvas, int x, int y);
void gf_DrawRct(QPainter& canvas, const TPxRect& rect);
// A red dotted rounded box (rhythm disturbances).
void DrawRectangle(QPainter& canvas, const TPxRect& rect);
// A dotted frame inside rect with one side left open (1 left, 2 top, 3 right, 4 bottom; 0 none).
void DrawSelection(QPainter& canvas, const TPxRect& rect, int side);
// A horizontal or vertical one-pixel line, every other pixel in the pen colour and the rest in the
// brush colour.
void DottedLineTo(QPainter& canvas, QPoint from, QPoint to);

// Truncation of a real pixel position that a rounding error of the millimetre scale cannot pull
// below a whole pixel (7.0 px/mm stays 7, not 6.999...).
inline int TruncPx(double v) { return static_cast<int>(v + (v >= 0 ? 1e-7 : -1e-7)); }

}  // namespace kv
