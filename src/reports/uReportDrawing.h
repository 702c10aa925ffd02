#pragma once
// Drawing of the report pictures that the screen does not share: the paper grid of a report strip.
#include <QPainter>
#include <QRectF>

namespace kv {

// Millimetre paper over rect (in drawing units, ppm units a millimetre, counted from rect's corner):
// thin grey lines every millimetre, heavier black ones every 5 mm, solid or dotted.
void DrawReportGrid(QPainter& canvas, const QRectF& rect, double ppm, bool solid);

}  // namespace kv
