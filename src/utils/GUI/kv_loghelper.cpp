/*
 * Turns the sender of a user's choice into a log line. Actions are logged with the name "TAction",
 * and push and tool buttons with their object name; captions are stripped of '&'. Any other sender
 * brings up an information box naming its class, and the line is still logged with an empty
 * caption and name.
 */
#include "kv_loghelper.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QToolButton>

#include "kv_log.h"
#include "kv_msgdlg.h"

namespace kv {
namespace {

// Button captions carry '&' for their keyboard accelerators; the log shows the plain caption.
std::string PlainCaption(QString text) { return text.remove('&').toStdString(); }

}  // namespace

void TLogHelper::LogUA(QObject* sender) {
  std::string caption, name;
  if (auto* action = qobject_cast<QAction*>(sender)) {
    caption = PlainCaption(action->text());
    name = "TAction";
  } else if (auto* button = qobject_cast<QAbstractButton*>(sender);
             button && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) {
    caption = PlainCaption(button->text());
    name = button->objectName().toStdString();
  } else {
    // A null sender is named "nullptr" in the box.
    const char* className = sender ? sender->metaObject()->className() : "nullptr";
    TMsgDlg::ShowI(std::string("[") + className +
                   "] объект не поддерживается для протоколирования пользовательских действий!");
  }
  LogUserAction("Выбрано - [" + caption + " (" + name + ")]");
}

}  // namespace kv
