/*
 * Asks for one non-blank line of text in a modal dialog. The constructor builds the prompt, the
 * edit, an optional description and two buttons. The apply button goes through OkClick, which
 * accepts only a trimmed, non-blank text, while the cancel button rejects directly. Execute builds
 * the dialog, runs it and writes the trimmed text back only on acceptance.
 */
#include "fOneLineDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv_msgdlg.h"

namespace kv {

TOneLineDlg::TOneLineDlg(const std::string& caption, const std::string& prompt, const std::string& text,
                         const std::string& description, QWidget* parent)
    : QDialog(parent ? parent : DialogOwner()) {
  setObjectName("OneLineDlg");
  setWindowTitle(QString::fromStdString(caption));
  lblPrompt = new QLabel(QString::fromStdString(prompt), this);
  lblPrompt->setObjectName("lblPrompt");
  edText = new QLineEdit(QString::fromStdString(text), this);
  edText->setObjectName("edText");
  edText->setAccessibleName(QString::fromStdString(prompt));
  // The buddy lets an accelerator in the prompt move focus to the edit.
  lblPrompt->setBuddy(edText);
  lblDescription = new QLabel(QString::fromStdString(description), this);
  lblDescription->setObjectName("lblDescription");
  lblDescription->setWordWrap(true);
  // An empty description hides its label, so it takes no room in the layout.
  lblDescription->setVisible(!description.empty());
  btnOk = new QPushButton("Применить", this);
  btnOk->setObjectName("btnOk");
  btnOk->setAccessibleName("Применить");
  // As the default button, Enter in the edit runs OkClick rather than accepting directly.
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Отменить", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName("Отменить");
  auto* l = new QVBoxLayout(this);
  l->addWidget(lblPrompt);
  l->addWidget(edText);
  l->addWidget(lblDescription);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  l->addLayout(b);
  // The width is fixed at 400, and the height is only what the rows need.
  resize(400, sizeHint().height());
  connect(btnOk, &QPushButton::clicked, this, &TOneLineDlg::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TOneLineDlg::Text() const { return edText->text().trimmed().toStdString(); }

void TOneLineDlg::OkClick() {
  // Blank input such as "   " trims to "", keeps the dialog open and returns focus to the edit, so
  // OK never yields an empty result.
  if (Text().empty()) {
    edText->setFocus();
    return;
  }
  accept();
}

bool TOneLineDlg::Execute(const std::string& caption, const std::string& prompt, std::string& text,
                          const std::string& description) {
  TOneLineDlg dlg(caption, prompt, text, description);
  // On cancel or a window close, the caller's text is left as it was.
  if (dlg.exec() != QDialog::Accepted) return false;
  // For example, "  abc  " comes back as "abc".
  text = dlg.Text();
  return true;
}

}  // namespace kv
