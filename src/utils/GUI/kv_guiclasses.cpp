#include "kv_guiclasses.h"

#include <QApplication>
#include <QWidget>

namespace kv {

std::shared_ptr<TFormHider> TFormHider::Create(QWidget* window) {
  return std::shared_ptr<TFormHider>(new TFormHider(window));
}

TFormHider::TFormHider(QWidget* window) : FWindow(window), FWasVisible(window && window->isVisible()) {
  if (FWasVisible) FWindow->hide();
}

TFormHider::~TFormHider() {
  if (FWasVisible && FWindow) {
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
  }
}

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

void TrySetFocus(QWidget* control) {
  if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
    control->setFocus();
}

void EnableControls(QWidget* control, bool enabled) {
  if (!control) return;
  control->setEnabled(enabled);
  for (QWidget* child : control->findChildren<QWidget*>()) child->setEnabled(enabled);
}

}  // namespace kv
