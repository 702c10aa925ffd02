/*
 * Builds the modal patient-card dialog shown before a recording, with its caption chosen by kind.
 * Execute runs it and, on confirmation, reads the examination id and the new-patient flag from the
 * card frame.
 */
#include "fNewExam.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dmExam.h"
#include "frmPacientCard.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace kv {

TNewExamF::TNewExamF(int kind, int32_t examId, QWidget* parent)
    : QDialog(parent ? parent : DialogOwner()), FKind(kind) {
  setObjectName("NewExamF");
  setWindowTitle(QString::fromUtf8(kind == 1 ? kStressCaption : kRestCaption));
  Card = new TPacientCardFrame(this);
  btnOk = new QPushButton("Продолжить", this);
  btnOk->setObjectName("btnOk");
  btnOk->setAccessibleName("Продолжить");
  btnOk->setAutoDefault(false);
  btnCancel = new QPushButton("Отменить", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName("Отменить");
  btnCancel->setAutoDefault(false);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Card);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  l->addLayout(b);
  setTabOrder(Card->cbLevel, btnOk);
  connect(btnOk, &QPushButton::clicked, this, &TNewExamF::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });

  Card->ForceView(kind);
  // A negative examId gives an empty card. So does an id whose load returns nothing.
  const std::unique_ptr<TEntityExam> exam = examId >= 0 ? TExamDM::Load(examId) : nullptr;
  if (exam)
    Card->Prepare(1, exam->PacientId, exam->Id);
  else
    Card->Prepare(0, -1, -1);
  adjustSize();
  // Only the height is fixed, at what the card needs. The width stays resizable.
  setFixedHeight(sizeHint().height());
}

void TNewExamF::OkClick() {
  TLogHelper::LogUA(btnOk);
  // An unaccepted card leaves the dialog open.
  if (!Card->CheckContext()) return;
  // The card is stored for this kind before the dialog closes, so Execute then reads the id it
  // created.
  Card->ForceNewCard(FKind);
  accept();
}

bool TNewExamF::Execute(int kind, int32_t& examId, bool& newPacient) {
  TNewExamF f(kind, examId);
  if (f.exec() != QDialog::Accepted) return false;
  examId = f.Card->GetExamID();
  newPacient = f.Card->PacientCreated();
  return true;
}

}  // namespace kv
