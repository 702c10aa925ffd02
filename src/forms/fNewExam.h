#pragma once
// The card dialog shown before every recording: the patient card of a new (or the current)
// examination with "Продолжить" and "Отменить".
#include <QDialog>
#include <cstdint>

class QPushButton;

namespace kv {

class TPacientCardFrame;

class TNewExamF : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* kRestCaption = "Заполнение карточки пациента для снятия ЭКГ покоя";
  static constexpr const char* kStressCaption = "Заполнение карточки пациента для проведения велоэргометрии";

  // kind 0 resting ECG, 1 stress test; an existing examId pre-fills the card with it.
  TNewExamF(int kind, int32_t examId, QWidget* parent = nullptr);
  // True when confirmed; examId is then the examination the card created or kept, and
  // newPacient tells whether the card stored a new patient for it.
  static bool Execute(int kind, int32_t& examId, bool& newPacient);

  TPacientCardFrame* Card;
  QPushButton* btnOk;
  QPushButton* btnCancel;

private:
  void OkClick();
  int FKind;
};

}  // namespace kv
