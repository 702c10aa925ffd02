#pragma once
// The doctors list "Редактирование списка врачей" and the dialog of one doctor.
#include <QDialog>
#include <string>

#include "dmDoctors.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace kv {

class TDataSetModel;

class TEditDoctorsF : public QDialog {
  Q_OBJECT
public:
  explicit TEditDoctorsF(QWidget* parent = nullptr);
  // True when confirmed; name and title then hold the trimmed texts.
  static bool Execute(std::string& name, std::string& title);

  QLineEdit* edName;
  QLineEdit* edTitle;
  QPushButton* btnOk;
  QPushButton* btnCancel;

private:
  void OkClick();
};

class TDoctorsVocF : public QDialog {
  Q_OBJECT
public:
  explicit TDoctorsVocF(QWidget* parent = nullptr);
  ~TDoctorsVocF() override;
  static void Execute();

  QTableView* grid;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QPushButton* btnEdit;
  QPushButton* btnExit;
  TDoctorDM& DM() { return FDM; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void AddClick();
  void EditClick();
  void DeleteClick();
  void Reload();
  void UpdateEnabled();

  TDoctorDM FDM;
  TDataSetModel* FModel;
};

}  // namespace kv
