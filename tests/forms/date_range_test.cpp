// The period dialog of the reports: what it proposes, what it returns, a period that ends before it
// begins refused while Cancel and Escape still close it, and the query bounds of a period.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fDateRange.h"
#include "forms_testing.h"
#include "modal_driver_testing.h"

namespace kv {
namespace {

TEST(DateRange, ProposesThisMonthAndReturnsTheChosenDays) {
  const QDate today = QDate::currentDate();
  std::string proposed;
  // Runs when a modal widget shows and ignores anything that is not the period dialog.
  testing::TOnModal onShown([&](QWidget* w) {
    auto* d = qobject_cast<TDateRangeF*>(w);
    if (d == nullptr) return;
    proposed = d->windowTitle().toStdString() + "|" + d->deFrom->date().toString(Qt::ISODate).toStdString() + "|" +
               d->deTo->date().toString(Qt::ISODate).toStdString();
    // All six controls need both an object name and an accessible name.
    for (QWidget* c : std::initializer_list<QWidget*>{d->lbFrom, d->deFrom, d->lbTo, d->deTo, d->btnOk, d->btnCancel})
      EXPECT_FALSE(c->objectName().isEmpty() || c->accessibleName().isEmpty()) << c->objectName().toStdString();
    EXPECT_TRUE(d->deFrom->calendarPopup() && d->deTo->calendarPopup());
    testing::SaveScreenshot(d, "date_range");
    d->deFrom->setDate(QDate(2024, 2, 3));
    // 2024 is a leap year, so 29 February is a valid end.
    d->deTo->setDate(QDate(2024, 2, 29));
    d->btnOk->click();
  });
  QDate from, to;
  ASSERT_TRUE(TDateRangeF::Execute(nullptr, from, to));
  // The proposal runs from the first of the current month to today.
  EXPECT_EQ(proposed, "Период|" + QDate(today.year(), today.month(), 1).toString(Qt::ISODate).toStdString() + "|" +
                          today.toString(Qt::ISODate).toStdString());
  EXPECT_EQ(from, QDate(2024, 2, 3));
  EXPECT_EQ(to, QDate(2024, 2, 29));
}

TEST(DateRange, APeriodEndingBeforeItBeginsIsRefusedButCancelAndEscapeClose) {
  // The same refusal is checked with Cancel and with Escape as the final close.
  for (const bool escape : {false, true}) {
    testing::TModalDriver driver;  // answers the warning
    bool stayedOpen = false;
    driver.Then([](QWidget* w) {
      auto* d = qobject_cast<TDateRangeF*>(w);
      if (d == nullptr) return false;
      d->deFrom->setDate(QDate(2024, 3, 10));
      d->deTo->setDate(QDate(2024, 3, 9));
      // Queued with a zero timer so the click, and the warning it raises, happen after this step
      // returns.
      QTimer::singleShot(0, d->btnOk, &QPushButton::click);
      return true;
    });
    driver.Then([&](QWidget* w) {
      auto* d = qobject_cast<TDateRangeF*>(w);
      // The step is skipped until the warning has been answered and its text recorded.
      if (d == nullptr || driver.Texts().empty()) return false;  // not before the warning was answered
      // The dialog must still be up and keep the start date the user typed.
      stayedOpen = d->isVisible() && d->deFrom->date() == QDate(2024, 3, 10);
      if (escape) {
        QTest::keyClick(d->focusWidget() != nullptr ? d->focusWidget() : d, Qt::Key_Escape);
      } else {
        d->btnCancel->click();
      }
      return true;
    });
    // These sentinel dates show that a refused or cancelled dialog leaves both outputs untouched.
    const QDate before(2000, 1, 1);
    QDate from = before, to = before;
    EXPECT_FALSE(TDateRangeF::Execute(nullptr, from, to)) << escape;
    EXPECT_TRUE(stayedOpen) << escape;
    EXPECT_FALSE(driver.Pending()) << escape;
    // Exactly one warning is shown per run.
    EXPECT_EQ(driver.Texts(), std::vector<std::string>{"Неверно указан период"}) << escape;
    EXPECT_EQ(from, before);
    EXPECT_EQ(to, before);
  }
}

TEST(DateRange, BoundsRunFromTheFirstMidnightToTheMidnightAfterTheLastDay) {
  const struct {
    QDate From, To, HiDay;
  } cases[] = {
      {{2024, 2, 3}, {2024, 2, 29}, {2024, 3, 1}},
      {{2023, 12, 31}, {2023, 12, 31}, {2024, 1, 1}},
  };
  for (const auto& c : cases) {
    QDateTime lo, hi;
    TDateRangeF::ToBounds(c.From, c.To, lo, hi);
    EXPECT_EQ(lo, QDateTime(c.From, QTime(0, 0)));
    EXPECT_EQ(hi, QDateTime(c.HiDay, QTime(0, 0)));
  }
}

}  // namespace
}  // namespace kv
