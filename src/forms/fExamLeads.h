#pragma once
// "Схема наложения электродов": the electrode scheme of the examination about to start, with a
// picture of the electrode positions for each scheme.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kv {

class TExamLeadsF : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* kDontShowText =
      "Больше не отображать этот диалог (вернуть отбратно можно в настройках приложения) ";

  explicit TExamLeadsF(bool nehb, QWidget* parent = nullptr);
  // True when the examination may start: at once when the dialog is switched off, else on
  // "Продолжить" (a changed scheme is stored with the examination first).
  static bool Execute(int32_t examId);
  bool NehbChosen() const;
  // The "don't show again" choice takes effect: the dialog was confirmed.
  void ApplyDontShow() const;

  QLabel* lblHeading;
  QRadioButton* rb12Leads;
  QRadioButton* rbNehb;
  QStackedWidget* stPages;
  QLabel* lblText12;
  QLabel* lblTextNehb;
  QCheckBox* chkDontShow;
  QPushButton* btnOk;
  QPushButton* btnCancel;
};

}  // namespace kv
