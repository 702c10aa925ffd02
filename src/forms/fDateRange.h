#pragma once
// The period of a report: the first and the last day, both included.
#include <QDate>
#include <QDateTime>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

namespace kv {

class TDateRangeF : public QDialog {
  Q_OBJECT
 public:
  // Proposes the first day of the current month and today.
  explicit TDateRangeF(QWidget* parent = nullptr);
  // True on OK with a period whose first day is not after the last; from and to are then the
  // chosen days (left alone otherwise).
  static bool Execute(QWidget* parent, QDate& from, QDate& to);
  // The moments a query over the period takes: from 00:00 of the first day up to, not including,
  // 00:00 of the day after the last.
  static void ToBounds(QDate from, QDate to, QDateTime& lo, QDateTime& hiExclusive);

  QLabel* lbFrom;
  QDateEdit* deFrom;
  QLabel* lbTo;
  QDateEdit* deTo;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  void OkClick();
};

}  // namespace kv
