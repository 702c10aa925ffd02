#include "uReportDrawing.h"

#include <QPen>
#include <cmath>
#include <vector>

namespace kv {

void DrawReportGrid(QPainter& canvas, const QRectF& rect, double ppm, bool solid) {
  if (ppm <= 0 || rect.isEmpty()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const int columns = static_cast<int>(std::floor(rect.width() / ppm + 1e-9));
  const int rows = static_cast<int>(std::floor(rect.height() / ppm + 1e-9));
  // Thin lines first, the 5 mm ones over them.
  for (const bool heavy : {false, true}) {
    // Millimetre lines in grey so that the trace stands out on screen and on paper.
    QPen pen(heavy ? QColor(Qt::black) : QColor(150, 150, 150), ppm * (heavy ? 0.12 : 0.05));
    pen.setStyle(solid ? Qt::SolidLine : Qt::DotLine);
    canvas.setPen(pen);
    std::vector<QLineF> lines;
    for (int i = 0; i <= columns; ++i)
      if ((i % 5 == 0) == heavy) {
        const double x = rect.left() + i * ppm;
        lines.emplace_back(x, rect.top(), x, rect.bottom());
      }
    for (int j = 0; j <= rows; ++j)
      if ((j % 5 == 0) == heavy) {
        const double y = rect.top() + j * ppm;
        lines.emplace_back(rect.left(), y, rect.right(), y);
      }
    canvas.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
  canvas.restore();
}

}  // namespace kv
