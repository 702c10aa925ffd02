/*
 * Edits a text in a modal dialog whose stored form uses CR LF line ends. FromText converts the
 * text to LF on the way into the editor, and Text converts it back to CR LF. Execute writes the
 * result back only when the dialog is accepted.
 */
#include "fSimpleMemo.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv_log.h"
#include "kv_loghelper.h"

namespace kv {

namespace {

// Only CR LF pairs are converted: "a\r\nb" becomes "a\nb", and a lone CR stays as it is.
QString FromText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

TSimpleMemo::TSimpleMemo(const QString& caption, const std::string& defaultText, const std::string& text, QWidget* parent)
    : QDialog(parent), FDefault(defaultText) {
  setObjectName(QStringLiteral("TSimpleMemo"));
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Редактор") : caption);
  resize(640, 420);
  auto* root = new QVBoxLayout(this);
  mmText = new QPlainTextEdit(this);
  mmText->setObjectName(QStringLiteral("mmText"));
  mmText->setAccessibleName(QStringLiteral("Текст"));
  mmText->setPlainText(FromText(text));
  root->addWidget(mmText, 1);
  auto* buttons = new QHBoxLayout;
  btnDefault = new QPushButton(QStringLiteral("Уст. по умолчанию"), this);
  btnDefault->setObjectName(QStringLiteral("btnDefault"));
  btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnDefault);
  buttons->addStretch(1);
  for (QPushButton* b : {btnDefault, btnSave, btnCancel}) {
    b->setAccessibleName(b->text());
    // No button turns into the default button when it gets focus, so Enter does not trigger Save
    // or Cancel.
    b->setAutoDefault(false);
  }
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  root->addLayout(buttons);
  connect(btnDefault, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnDefault);
    // Replaces the whole edited text. Cancel still discards it.
    mmText->setPlainText(FromText(FDefault));
  });
  connect(btnSave, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnSave);
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });
}

std::string TSimpleMemo::Text() const {
  QString s = mmText->toPlainText();
  // "a\nb" becomes "a\r\nb". Every LF gets a CR, including lines that arrived without one.
  s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return s.toStdString();
}

bool TSimpleMemo::Execute(const QString& caption, const std::string& defaultText, std::string& text, QWidget* parent) {
  TSimpleMemo memo(caption, defaultText, text, parent);
  // On cancel the caller's text is left untouched.
  if (memo.exec() != QDialog::Accepted) return false;
  text = memo.Text();
  return true;
}

}  // namespace kv
