/*
 * Builds the progress dialog and a wrapper that nests its showing. TProgressWrap counts Show and
 * Hide so only the outermost pair shows and hides the window. UpdateProgress sets the note and
 * bar, pumps non-input events and raises EAbort once the dialog's cancel flag is set. The wrapper
 * owns the dialog and hides its cancel button.
 */
#include "kv_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv_exceptions.h"

namespace kv {

// With CustomizeWindowHint only the title hint is kept, so the title bar has no close, minimise or
// maximise button.
TProgressF::TProgressF(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FNote(new QLabel(this)),
      FBar(new QProgressBar(this)),
      FCancelBtn(new QPushButton(QStringLiteral("Отменить"), this)) {
  setObjectName(QStringLiteral("ProgressF"));
  setWindowTitle(QApplication::applicationName());
  setMinimumWidth(420);
  FCancelBtn->setObjectName(QStringLiteral("btnCancel"));
  FCancelBtn->setAccessibleName(FCancelBtn->text());
  FNote->setWordWrap(true);
  FNote->setText(QStringLiteral("Выполнение длительной операции"));
  FBar->setRange(0, 100);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FNote);
  layout->addWidget(FBar);
  layout->addWidget(FCancelBtn, 0, Qt::AlignRight);
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { FCancel = true; });
}

void TProgressF::SetNote(const QString& note) { FNote->setText(note); }
void TProgressF::SetValue(int value) { FBar->setValue(value); }
QString TProgressF::Note() const { return FNote->text(); }
int TProgressF::Value() const { return FBar->value(); }
void TProgressF::SetCancelVisible(bool visible) { FCancelBtn->setVisible(visible); }

// Escape no longer closes the dialog; it only raises the flag for the next UpdateProgress.
void TProgressF::reject() { FCancel = true; }

TProgressWrap::TProgressWrap(QWidget* parent) : FForm(new TProgressF(parent)) {
  FForm->SetCancelVisible(false);
}

TProgressWrap::~TProgressWrap() { delete FForm; }

void TProgressWrap::Show() {
  // Only the first of nested calls clears a stale cancel request and shows the window; e.g. Show,
  // Show, Hide leaves it visible with the count at 1.
  if (FShowCount++ == 0) {
    FForm->ResetCancel();
    FForm->show();
    FForm->repaint();
  }
}

void TProgressWrap::Hide() {
  if (FShowCount > 0 && --FShowCount == 0 && FForm) FForm->hide();
}

bool TProgressWrap::IsShown() const { return FForm && FForm->isVisible(); }

void TProgressWrap::UpdateProgress(const std::string& note, int value) {
  FForm->SetNote(QString::fromStdString(note));
  FForm->SetValue(value);
  if (!FForm->isVisible()) FForm->show();
  FForm->repaint();
  // User input is held back here, and showing the window here does not change the Show count.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (FForm->CancelRequested()) throw EAbort();
}

}  // namespace kv
