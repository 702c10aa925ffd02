#pragma once
// The lead chooser of the complex area ("Выбор отведения", TCSelectF): one tool button per lead of
// the current scheme (twelve leads, or D, A, I by Nehb), each with the lead's name as its hint. One
// per window, found again by its object name. It opens with its left edge 5 px left of the point
// and its client area's bottom at the point (kept on the screen); a button sets the complex lead and hides it; it also hides 3 s
// after it was shown and when it loses the focus. While the pointer is over a button the title
// shows that button's hint.
#include <QPoint>
#include <vector>

#include "uAutoHidePopup.h"

class QToolButton;

namespace kv {

class TExamGUIModel;

class TCSelectF : public TAutoHidePopup {
  Q_OBJECT
 public:
  static TCSelectF* Execute(QPoint globalPoint, QWidget* window, TExamGUIModel& gui);

  // Twelve buttons (values 0..11) then three of the Nehb scheme (values 0..2).
  const std::vector<QToolButton*>& TwelveButtons() const { return FTwelve; }
  const std::vector<QToolButton*>& NehbButtons() const { return FNehb; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  explicit TCSelectF(QWidget* window);
  void Choose(int value);

  std::vector<QToolButton*> FTwelve, FNehb;
  TExamGUIModel* FGui = nullptr;
};

}  // namespace kv
