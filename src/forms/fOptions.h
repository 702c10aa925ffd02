#pragma once
// The settings window "Настройки системы": equipment search, filtration, colours, alarms,
// examination control and the database connection. The configuration changes only on "OK".
#include <QDialog>
#include <optional>

#include "uDeviceSearch.h"
#include "uOptionsData.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;

namespace kv {

class TColorPreview;
class TFBConnectionFrame;

class TOptionsF : public QDialog {
  Q_OBJECT
 public:
  enum TPage { pgEquipment, pgFiltration, pgColors, pgAlarm, pgEcgControl, pgDatabase };

  // Opens the window (on the database page with dbPage) modally; true when closed with "OK".
  static bool Execute(bool dbPage = false, QWidget* parent = nullptr);

  explicit TOptionsF(bool dbPage = false, QWidget* parent = nullptr);
  ~TOptionsF() override;

  bool Modified() const { return FModified; }
  bool EcgSearchRunning() const { return FEcgJob.Running(); }
  bool BicSearchRunning() const { return FBicJob.Running(); }
  void StartEcgSearch();
  void StartBicSearch();

  QTabWidget* pcMain;
  QLabel* lbStatus;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  // "Оборудование"
  QLabel *lbEcgName, *lbEcgState, *lbBicName, *lbBicState;
  QProgressBar *pbEcgSearch, *pbBicSearch;
  QPushButton *btnEcgRefresh, *btnBicRefresh, *btnEquipDefault;
  // "Фильтрация"
  QGroupBox *gbLF, *gb50Hz, *gbMidl;
  QSpinBox *udLF, *se50Hz, *se50HzDif, *seMidl;
  QLabel* lbLFValue;
  QCheckBox* cbMetrological;
  QComboBox* cbRecognMethod;  // the entry is RECOGN_METHOD: 0 rule-based, 1 wavelet delineation
  QPushButton* btnFilterDefault;
  // "Цветовые предпочтения"
  QListWidget* lbColors;
  QPushButton *btnChangeColor, *btnColorDefault;
  TColorPreview* pbPreview;
  // "Тревога"
  QLineEdit *edStTop, *edStDown, *edStShift;
  QSpinBox *seMaxPressureA, *seMaxPressureB, *seDownPressure;
  QPushButton* btnAlarmDefault;
  // "Управление обследованием"
  QPlainTextEdit* meOwner;
  QCheckBox *cbWorkloadAfterPause, *cbSysPrintDlg, *cbShowLeadSelect, *cbStopAtAlarmChSS, *cbSolidRepGrid;
  QComboBox* cbAmplScale;
  QPushButton* btnEcgControlDefault;
  // "База данных"
  TFBConnectionFrame* frConnection;
  QPushButton *btnCheckConn, *btnShowExtra, *btnBackup, *btnRestore, *btnCompress, *btnExportAll;
  QWidget* pnExtra;

 public slots:
  void accept() override;
  void reject() override;

 private:
  QWidget* BuildEquipmentPage();
  QWidget* BuildFiltrationPage();
  QWidget* BuildColorsPage();
  QWidget* BuildAlarmPage();
  QWidget* BuildEcgControlPage();
  QWidget* BuildDatabasePage();
  void Watch(QObject* control);
  void MarkModified();

  void ToGUI();
  void FiltrationToGUI();
  void ColorsToGUI();
  void AlarmsToGUI();
  void EcgControlToGUI();
  void FromGUI();

  void PollSearches();
  void ShowEcgResult(const TEcgSearchResult& r, bool cancelled);
  void ShowBicResult(const TBicSearchResult& r, bool cancelled);
  void EquipmentDefault();
  void ChangeColor();
  void CheckConnection();
  void ExportAll();
  void Reconnect(const std::string& serialized);

  TOptionsData FData;
  bool FModified = false;
  bool FLoading = false;
  bool FAccepted = false;
  TEcgSearchJob FEcgJob;
  TBicSearchJob FBicJob;
  QTimer* FPoll;
  // What the searches found (or the equipment defaults), written on "OK".
  std::optional<std::pair<std::string, std::string>> FEcgChoice;  // kind, port
  std::optional<std::pair<int, std::string>> FBicChoice;           // type, port
};

}  // namespace kv
