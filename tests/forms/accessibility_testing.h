#pragma once
// Every control a user acts on can be found by screen readers and external test drivers: an
// object name and an accessible name (its own text, or the label that names it).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <string>
#include <vector>

namespace kv::testing {

// Parts Qt builds inside its own composite controls are named by the control.
inline bool InsideComposite(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTextEdit*>(p) ||
        qobject_cast<const QPlainTextEdit*>(p))
      return true;
  return false;
}

inline bool IsUserControl(const QWidget* w) {
  if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<const QAbstractButton*>(w)) return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTabBar*>(w);
}

// "class objectName" of every user control of window lacking an object name or an accessible name.
inline std::vector<std::string> UnnamedControls(QWidget* window) {
  std::vector<std::string> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!IsUserControl(w) || InsideComposite(w, window)) continue;
    const QString object = w->objectName();
    if (object.startsWith(QLatin1String("qt_"))) continue;  // Qt's own parts (tab bars, scroll bars)
    QString name;
    if (QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(w)) name = ai->text(QAccessible::Name);
    if (object.isEmpty() || name.trimmed().isEmpty())
      out.push_back(std::string(w->metaObject()->className()) + " '" + object.toStdString() + "'");
  }
  return out;
}

}  // namespace kv::testing
