/*
 * Qt view for TDeviceStateInfo. The logic object drives it through setters for the caption, error
 * text and attempts line, through the tick timer, and through ShowModal and Close. The view
 * reports timer ticks back through OnTimer and cancel requests through OnCancel.
 * InstallDeviceStateDialog registers a factory, so the logic creates this dialog as its view.
 */
#include "fmDeviceStateInfo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace kv {

// The logic is held by reference and must outlive the dialog. Without a parent, DialogOwner()
// becomes the owner.
TDeviceStateInfoF::TDeviceStateInfoF(TDeviceStateInfo& logic, QWidget* parent)
    : QDialog(parent ? parent : DialogOwner()), FLogic(logic) {
  setObjectName(QStringLiteral("fmDeviceStateInfo"));
  resize(460, 220);
  auto* v = new QVBoxLayout(this);
  meError = new QPlainTextEdit(this);
  meError->setObjectName(QStringLiteral("meError"));
  meError->setAccessibleName(QStringLiteral("Сообщение об ошибке"));
  meError->setReadOnly(true);
  v->addWidget(meError, 1);
  lbAttempts = new QLabel(this);
  lbAttempts->setObjectName(QStringLiteral("lbAttempts"));
  v->addWidget(lbAttempts);
  auto* bar = new QHBoxLayout;
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAccessibleName(btnCancel->text());
  bar->addStretch();
  bar->addWidget(btnCancel);
  v->addLayout(bar);
  tmTick = new QTimer(this);
  // The interval comes from the logic's tick constant. The timer stays idle until
  // SetTimerEnabled(true).
  tmTick->setInterval(static_cast<int>(TDeviceStateInfo::kTickMs));
  connect(tmTick, &QTimer::timeout, this, [this] { FLogic.OnTimer(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });
}

void TDeviceStateInfoF::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
void TDeviceStateInfoF::SetErrorText(const std::string& text) { meError->setPlainText(QString::fromStdString(text)); }
void TDeviceStateInfoF::SetAttemptsText(const std::string& text) { lbAttempts->setText(QString::fromStdString(text)); }
// Lets pending events run, such as repaints and the cancel button, while the logic works without
// returning to the event loop.
void TDeviceStateInfoF::ProcessMessages() { QApplication::processEvents(); }

void TDeviceStateInfoF::SetTimerEnabled(bool enabled) {
  if (enabled) {
    tmTick->start();
  } else {
    tmTick->stop();
  }
}

bool TDeviceStateInfoF::ShowModal() { return exec() == QDialog::Accepted; }

void TDeviceStateInfoF::Close(bool ok) {
  // The timer stops before the dialog closes, so no tick reaches the logic afterwards. The base
  // accept and reject are called directly; the overridden reject would route the close back into
  // OnCancel.
  tmTick->stop();
  if (ok) {
    QDialog::accept();
  } else {
    QDialog::reject();
  }
}

void TDeviceStateInfoF::reject() {
  // The cancel button and Escape: the logic logs it and closes the dialog through Close.
  if (FCancelling) return;
  FCancelling = true;
  FLogic.OnCancel();
  FCancelling = false;
}

void InstallDeviceStateDialog() {
  // Each view the logic asks for is a new dialog with no parent, so it is owned by DialogOwner().
  TDeviceStateInfo::SetViewFactory(
      [](TDeviceStateInfo& logic) -> std::unique_ptr<IDeviceStateView> { return std::make_unique<TDeviceStateInfoF>(logic); });
}

}  // namespace kv
