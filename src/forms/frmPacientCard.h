#pragma once
// The patient card: one patient and one examination (name, birth date, sex, lead scheme, height,
// weight, pressure, address, diagnosis, comment, doctor and, for a stress test, the threshold heart
// rate). Mode 0 is a new card whose name box offers returning patients; mode 1 shows a stored
// patient and examination.
#include <QComboBox>
#include <QWidget>
#include <cstdint>
#include <string>

#include "dmExam.h"
#include "dmPacients.h"

class QCalendarWidget;
class QCheckBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTimer;
class QToolButton;

namespace kv {

// The editable name box: asks for its list each time it is opened.
class TNameSearchBox : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  void showPopup() override;
signals:
  void AboutToPopup();
};

class TPacientCardFrame : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* kLockHint = "При формировании заключения обследование было заблокировано";

  explicit TPacientCardFrame(QWidget* parent = nullptr);

  // mode 0: a new card; mode 1: the stored patient and examination.
  void Prepare(int mode, int32_t pacientId, int32_t examId);
  // Shows (kind 1) or hides (kind 0) the threshold heart-rate panel.
  void ForceView(int kind);
  // Stores the card: a new patient and examination, or the loaded ones, then commits.
  void ForceNewCard(int kind);
  // The last ForceNewCard stored a new patient (not one chosen or shown from the database).
  bool PacientCreated() const { return FPacientCreated; }
  // The loaded rows into the fields. The stored threshold is shown as stored.
  void ToGUI();
  // The fields into the rows when modified (or when forced, for rows just created).
  void FromGUI(bool force = false);
  void ClearGUI();
  // Checks the fields before the card is stored; tells the user and focuses the field otherwise.
  bool CheckContext();
  int32_t GetExamID();
  int32_t GetPacientID();
  // Age from the birth field in the current year; 0 when unknown or not accepted.
  int GetPacientAge() const;
  int GetSubmaxChSS(const std::string& level) const;
  void RefreshDoctorsList();
  bool Modified() const { return FModified; }
  bool Locked() const { return FLocked; }
  int Mode() const { return FMode; }

  QLabel* lblCreated;
  TNameSearchBox* cbName;
  QLineEdit* edBirth;
  QToolButton* btnBirthCalendar;
  QLabel* lblAge;
  QComboBox* cbSex;
  QComboBox* cbScheme;
  QCheckBox* chkSecond;
  QCheckBox* chkUrgent;
  QLineEdit* edHeight;
  QLineEdit* edWeight;
  QLabel* lblHeightUnit;
  QLabel* lblWeightUnit;
  QLineEdit* edPressureA;
  QLineEdit* edPressureB;
  QLineEdit* edAddress;
  QLineEdit* edDiagnose;
  QLineEdit* edComment;
  QComboBox* cbDoctor;
  QToolButton* btnDoctors;
  QWidget* pnlSubMax;
  QLineEdit* edSubMax;
  QComboBox* cbLevel;
  QLabel* lblLock;
  // The returning patients whose name starts with what is typed (a new card only); it narrows
  // with every letter.
  QCompleter* NameCompleter() const { return FNameCompleter; }
  // The calendar of the birth date once it has been opened.
  QCalendarWidget* BirthCalendar() const { return FCalendar; }

  // Patients read for the name list at most.
  static constexpr int kNameListLimit = 50;
  // The pause in typing after which the name list is read.
  static constexpr int kNameListDelayMs = 150;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Changed();
  void BirthOrSexChanged();
  void RecomputeThreshold();
  void UpdateAgeLabel();
  void FillNameList();
  // Set-up of the birth field (its shape, calendar) and of the list of returning patients.
  void SetUpBirthField();
  void SetUpNameList();
  void NameTyped(const QString& text);
  void ReadNameList();
  void NameChosen(const QModelIndex& index);
  void BirthEdited();
  void ShowCalendar();
  void NameActivated(int index);
  void LoadReturningPatient(int32_t pacientId);
  void ShowDoctors();
  void ApplyLock();
  void EnablePatientFields(bool enabled);
  void EnableExamFields(bool enabled);

  TPacientsDM FPac;
  TExamDM FExam;
  int FMode = 0;
  int FKind = 0;
  int FViewKind = 0;
  bool FModified = false;
  bool FFilling = false;
  bool FLocked = false;
  bool FPacientCreated = false;
  QCompleter* FNameCompleter = nullptr;
  QStandardItemModel* FNameModel = nullptr;
  QTimer* FNameTimer = nullptr;
  QString FNamePrefix;        // the text the name list was read for
  bool FNameListFull = false;  // it held kNameListLimit names: there may be more
  QCalendarWidget* FCalendar = nullptr;
};

}  // namespace kv
