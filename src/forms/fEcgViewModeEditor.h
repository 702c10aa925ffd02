#pragma once
// The lead-group popups ("Отведения") the ECG image opens: TEcgViewModeEditorF chooses the group of
// the ECG area, TMEcgViewModeEditorF the group of the averaged-complex area. One popup of each kind
// per window, made at first use and found again by its object name; it stays on top, opens at the
// pointer with the current group's button marked, and hides after a choice, 3 s after it was shown
// and when it loses the focus.
#include <QPoint>
#include <vector>

#include "uAutoHidePopup.h"

class QPushButton;

namespace kv {

class TExamGUIModel;

class TLeadGroupPopup : public TAutoHidePopup {
  Q_OBJECT
 public:
  // The button of each group, in the order of the groups' values.
  const std::vector<QPushButton*>& Buttons() const { return FButtons; }
  // The group marked (-1: none).
  int Marked() const;

 protected:
  TLeadGroupPopup(const char* name, const std::vector<QString>& captions, QWidget* owner);
  // Marks the current group, places the popup at the pointer (kept on the screen), shows it.
  void Show(TExamGUIModel& gui, QPoint globalPos);
  virtual int Current(const TExamGUIModel& gui) const = 0;
  virtual void Choose(TExamGUIModel& gui, int value) const = 0;

 private:
  std::vector<QPushButton*> FButtons;
  TExamGUIModel* FGui = nullptr;
};

class TEcgViewModeEditorF : public TLeadGroupPopup {
  Q_OBJECT
 public:
  // The groups of the ECG area (values 0..5).
  static const std::vector<QString>& Captions();
  // The window's popup (made on first use), shown at the pointer for the view settings.
  static TEcgViewModeEditorF* Execute(QWidget* window, TExamGUIModel& gui, QPoint globalPos);
  // The window's popup is shown.
  static bool IsFormVisible(QWidget* window);

 protected:
  int Current(const TExamGUIModel& gui) const override;
  void Choose(TExamGUIModel& gui, int value) const override;

 private:
  explicit TEcgViewModeEditorF(QWidget* window);
};

class TMEcgViewModeEditorF : public TLeadGroupPopup {
  Q_OBJECT
 public:
  // The groups of the averaged-complex area (values 0..4).
  static const std::vector<QString>& Captions();
  static TMEcgViewModeEditorF* Execute(QWidget* window, TExamGUIModel& gui, QPoint globalPos);

 protected:
  int Current(const TExamGUIModel& gui) const override;
  void Choose(TExamGUIModel& gui, int value) const override;

 private:
  explicit TMEcgViewModeEditorF(QWidget* window);
};

}  // namespace kv
