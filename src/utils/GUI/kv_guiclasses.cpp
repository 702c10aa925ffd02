/*
 * Implements the scope helpers: constructors take effect and destructors undo them, so a hidden
 * window or a set cursor comes back even when an exception leaves the scope. Also keeps window
 * placement in the configuration file and offers guarded focus and enable helpers.
 */
#include "kv_guiclasses.h"

#include <QApplication>
#include <QWidget>

#include "kv_extinifile.h"

namespace kv {

std::shared_ptr<TFormHider> TFormHider::Create(QWidget* window) {
  // make_shared cannot reach the private constructor.
  return std::shared_ptr<TFormHider>(new TFormHider(window));
}

// Visibility is recorded once, so a window that was already hidden is not shown at the end.
TFormHider::TFormHider(QWidget* window) : FWindow(window), FWasVisible(window && window->isVisible()) {
  if (FWasVisible) FWindow->hide();
}

TFormHider::~TFormHider() {
  // The QPointer becomes null if the window was deleted in the meantime.
  if (FWasVisible && FWindow) {
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
  }
}

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

void SaveRestoreForm(QWidget* window, const std::string& section, bool restore) {
  if (!window) return;
  // A maximised window stores its normal geometry, so un-maximising after a restore returns to
  // that size.
  const QRect g = window->isMaximized() ? window->normalGeometry() : window->geometry();
  TFormPlacement placement{g.left(), g.top(), g.width(), g.height(), window->isMaximized()};
  TExtIniFile::SaveRestoreForm(placement, section, restore);
  if (!restore) return;
  window->setGeometry(placement.Left, placement.Top, placement.Width, placement.Height);
  if (placement.Maximized) window->showMaximized();
}

void TrySetFocus(QWidget* control) {
  if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
    control->setFocus();
}

void EnableControls(QWidget* control, bool enabled) {
  if (!control) return;
  control->setEnabled(enabled);
  // findChildren searches recursively, so nested controls follow too.
  for (QWidget* child : control->findChildren<QWidget*>()) child->setEnabled(enabled);
}

}  // namespace kv
