/*
 * A modal dialog for choosing a report period as two dates. OK refuses a first day that is after
 * the last. Execute wraps creation, exec and the reading of the dates. ToBounds turns the chosen
 * days into a half-open date-time interval for queries.
 */
#include "fDateRange.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace kv {

// With no parent given, the dialog is owned by DialogOwner().
TDateRangeF::TDateRangeF(QWidget* parent) : QDialog(parent ? parent : DialogOwner()) {
  setObjectName(QStringLiteral("DateRangeF"));
  setWindowTitle(QStringLiteral("Период"));
  const QDate today = QDate::currentDate();
  auto dateEdit = [this](const char* name, const QString& accessible, QDate date) {
    auto* e = new QDateEdit(date, this);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(accessible);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
  };
  auto label = [this](const char* name, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setAccessibleName(text);
    // The label is the edit's buddy, so its shortcut moves focus to the date.
    l->setBuddy(buddy);
    return l;
  };
  // The dialog proposes the first of the current month through today: today 17.05 gives 01.05 to
  // 17.05.
  deFrom = dateEdit("deFrom", QStringLiteral("Начало периода"), QDate(today.year(), today.month(), 1));
  deTo = dateEdit("deTo", QStringLiteral("Конец периода"), today);
  lbFrom = label("lbFrom", QStringLiteral("с"), deFrom);
  lbTo = label("lbTo", QStringLiteral("по"), deTo);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setAccessibleName(btnOk->text());
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAccessibleName(btnCancel->text());
  // Cancel is not an auto-default button, so Enter goes to OK, the default.
  btnCancel->setAutoDefault(false);

  auto* dates = new QHBoxLayout;
  dates->addWidget(lbFrom);
  dates->addWidget(deFrom, 1);
  dates->addSpacing(8);
  dates->addWidget(lbTo);
  dates->addWidget(deTo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(dates);
  v->addLayout(buttons);

  connect(btnOk, &QPushButton::clicked, this, &TDateRangeF::OkClick);
  // Cancel and Escape close the dialog whatever the dates are.
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });
  // The size is fixed to the layout's hint, so the dialog cannot be resized.
  setFixedSize(sizeHint());
}

void TDateRangeF::OkClick() {
  TLogHelper::LogUA(btnOk);
  // Equal dates pass, giving a one-day period.
  if (deFrom->date() > deTo->date()) {
    TMsgDlg::ShowW("Неверно указан период");
    deFrom->setFocus();
    return;
  }
  accept();
}

bool TDateRangeF::Execute(QWidget* parent, QDate& from, QDate& to) {
  // The dialog lives on the stack, so the dates are read before it is destroyed on return.
  TDateRangeF f(parent);
  if (f.exec() != QDialog::Accepted) return false;
  from = f.deFrom->date();
  to = f.deTo->date();
  return true;
}

void TDateRangeF::ToBounds(QDate from, QDate to, QDateTime& lo, QDateTime& hiExclusive) {
  // Local midnight of the first day. For 01.05 to 01.05, lo is 01.05 00:00 and hiExclusive is
  // 02.05 00:00, so times late on the last day are inside the interval.
  lo = from.startOfDay();
  hiExclusive = to.addDays(1).startOfDay();
}

}  // namespace kv
