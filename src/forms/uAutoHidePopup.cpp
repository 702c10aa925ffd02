/*
 * Places, shows and hides a top-most tool window. PlacePopup pulls the requested corner back
 * inside the screen's available area. ShowAt uses it and starts the one-shot hide timer. Losing
 * activation or pressing Esc hides the window sooner.
 */
#include "uAutoHidePopup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

namespace kv {

QPoint PlacePopup(QPoint topLeft, QSize size, const QRect& screen) {
  if (screen.isEmpty()) return topLeft;
  const int x =
      std::clamp(topLeft.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int y =
      std::clamp(topLeft.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return {x, y};
}

TAutoHidePopup::TAutoHidePopup(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  FHide.setSingleShot(true);
  FHide.setInterval(kAutoHideMs);
  connect(&FHide, &QTimer::timeout, this, &QWidget::hide);
}

void TAutoHidePopup::ShowAt(QPoint topLeft, QPoint screenPoint) {
  const QScreen* s = QGuiApplication::screenAt(screenPoint);
  if (s == nullptr) s = QGuiApplication::primaryScreen();
  // A visible popup is measured by its frame; one not yet shown has no geometry, so its sizeHint
  // is used.
  const QSize size = isVisible() ? frameGeometry().size() : sizeHint();
  move(PlacePopup(topLeft, size, s != nullptr ? s->availableGeometry() : QRect()));
  show();
  raise();
  activateWindow();
  FHide.start();
}

void TAutoHidePopup::changeEvent(QEvent* event) {
  // Clicking elsewhere deactivates the window and hides it.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
  QWidget::changeEvent(event);
}

void TAutoHidePopup::keyPressEvent(QKeyEvent* event) {
  // F1 is swallowed here so it does not reach the base handler.
  if (event->key() == Qt::Key_F1) return;
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kv
