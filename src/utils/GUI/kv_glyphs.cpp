#include "kv_glyphs.h"

#include <QPainter>

namespace kv {

QPixmap EcgPaperPixmap(int size, int step, qreal lineWidth) {
  QPixmap pm(size, size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setPen(QPen(QColor(255, 193, 193), lineWidth));
  for (int i = 0; i <= size; i += step) {
    p.drawLine(i, 0, i, size);
    p.drawLine(0, i, size, i);
  }
  return pm;
}

}  // namespace kv
