#pragma once
// A small window of choices opened at the pointer over a window of the examination: it stays on
// top, is kept on the screen, and hides 3 s after it was shown, when it loses the focus and on Esc
// (F1 is taken by no help of its own).
#include <QPoint>
#include <QTimer>
#include <QWidget>

namespace kv {

class TAutoHidePopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAutoHideMs = 3000;

 protected:
  explicit TAutoHidePopup(QWidget* owner);
  // Moves the popup's frame to topLeft, back inside the screen holding screenPoint, shows and
  // activates it and starts the hiding timer.
  void ShowAt(QPoint topLeft, QPoint screenPoint);
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTimer FHide;
};

// Where a popup of that size opens for a point: at the point, moved back inside the screen area.
QPoint PlacePopup(QPoint topLeft, QSize size, const QRect& screen);

}  // namespace kv
