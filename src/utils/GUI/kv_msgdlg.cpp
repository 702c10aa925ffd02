#include "kv_msgdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <utility>


namespace kv {
namespace {

int Show(QMessageBox::Icon icon, const char* caption, const std::string& text, int buttons) {
  QMessageBox box(icon, QString::fromUtf8(caption), QString::fromStdString(text),
                  buttons == 0 ? QMessageBox::Ok : QMessageBox::StandardButtons(buttons), DialogOwner());
  // Texts come with Windows-style CR line breaks; the box shows them as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n'));
  // The answers in Russian even where Qt's own translation is not installed.
  const std::pair<QMessageBox::StandardButton, const char*> answers[] = {
      {QMessageBox::Yes, "&Да"}, {QMessageBox::No, "&Нет"}, {QMessageBox::Cancel, "Отмена"}};
  for (const auto& [which, label] : answers)
    if (QAbstractButton* b = box.button(which)) b->setText(QString::fromUtf8(label));
  return box.exec();
}

}  // namespace

QWidget* DialogOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  // A window that deletes itself when it closes (a notice a few seconds after it was shown, the
  // start-up picture) takes its children with it: a dialog it owned would go too (one made on the
  // stack freed twice).
  if (QWidget* w = QApplication::activeWindow(); w != nullptr && !w->testAttribute(Qt::WA_DeleteOnClose))
    return w;
  return nullptr;
}

int TMsgDlg::ShowI(const std::string& text, int buttons) {
  return Show(QMessageBox::Information, kInfoCaption, text, buttons);
}

int TMsgDlg::ShowW(const std::string& text, int buttons) {
  return Show(QMessageBox::Warning, kWarningCaption, text, buttons);
}

int TMsgDlg::ShowE(const std::string& text, int buttons) {
  return Show(QMessageBox::Critical, kErrorCaption, text, buttons);
}

bool TMsgDlg::ShowYesNo(const std::string& text) {
  return Show(QMessageBox::Question, kConfirmCaption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kv
