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

QPixmap LockPixmap(int size) {
  // Drawn when asked for: a pixmap kept in a static would outlive the application.
  QPixmap p(size, size);
  {
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(size / 14.0, size / 14.0);  // drawn on 14 by 14
    g.setPen(QPen(QColor(90, 90, 90), 1.6));
    g.drawArc(QRectF(3.5, 1, 7, 8), 0, 180 * 16);
    g.drawLine(QPointF(3.5, 5), QPointF(3.5, 7));
    g.drawLine(QPointF(10.5, 5), QPointF(10.5, 7));
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(200, 150, 30));
    g.drawRoundedRect(QRectF(2, 6.5, 10, 7), 1.5, 1.5);
  }
  return p;
}

}  // namespace kv
