#pragma once
// Small scope helpers of the windows: hide a window while a dialog runs, show the hourglass
// while work is done, focus and enable controls.
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

class QWidget;

namespace kv {

// Hides a window while the last copy of the returned handle lives; shows it again afterwards
// if it was visible (also when the scope is left by an exception).
class TFormHider {
public:
  static std::shared_ptr<TFormHider> Create(QWidget* window);
  ~TFormHider();
  TFormHider(const TFormHider&) = delete;
  TFormHider& operator=(const TFormHider&) = delete;

private:
  explicit TFormHider(QWidget* window);
  QPointer<QWidget> FWindow;
  bool FWasVisible;
};

// The hourglass cursor for the lifetime of the object; nests.
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};


// Restores (reads) or saves a window's position and size in its own section of the configuration
// file; a maximised window is restored maximised.
void SaveRestoreForm(QWidget* window, const std::string& section, bool restore);

// Focuses a control when it can take focus; failures are ignored.
void TrySetFocus(QWidget* control);
// Enables or disables a control and every control it owns.
void EnableControls(QWidget* control, bool enabled);

// Gives a control its object name (for tests and the log) and its accessible name; returns it.
template <class TWidget>
TWidget* Named(TWidget* control, const char* name, const QString& accessible) {
  control->setObjectName(QString::fromLatin1(name));
  control->setAccessibleName(accessible);
  return control;
}

}  // namespace kv
