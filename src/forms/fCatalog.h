#pragma once
// The catalog "Картотека": patients (everyone, this year, this month, today or by the filter panel),
// the examinations and stored reports of the chosen patient and the card of the chosen examination.
// Examinations and reports are opened, deleted, exported and imported from here.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "dbCatalogList.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "dmReports.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;

namespace kv {

class TCatalogFilterFrame;
class TCatalogPatientModel;
class TDataSetModel;
class TPacientCardFrame;

class TCatalogF : public QDialog {
  Q_OBJECT
 public:
  // Opens a stored examination for review (the stored-examination viewer), modally.
  using TExamOpener = std::function<void(int32_t examId, QWidget* parent)>;
  // Set once by whoever owns the viewer; without it viewing an examination says it is unavailable.
  static void SetExamOpener(TExamOpener opener);
  static const TExamOpener& ExamOpener();

  // The tabs of the patient list, in their order.
  enum TTab { tabAll, tabYear, tabMonth, tabToday, tabFilter };

  explicit TCatalogF(QWidget* parent = nullptr);
  ~TCatalogF() override;
  // Creates the window, fills it, shows it modally; finally commits and frees it.
  static void Execute(QWidget* parent = nullptr);

  // Fills the lists for the current tab and returns to the remembered patient (or the first).
  void PrepareGUI();
  // Remembers the current patient, writes back what the user changed in the card and commits.
  void UnprepareGUI();

  int32_t CurrentPacientID() const;
  int32_t CurrentExamID();
  int32_t CurrentReportID();
  // Selects a patient of the list by its row.
  void SelectPacientRow(int row);

  // Actions (also the keys and double clicks of the grids).
  void DeletePacient();
  void DeleteExam();
  void DeleteReport();
  void ViewExam();
  void ViewReport();
  void ExamsReport();
  void ExportExam();
  void ImportExams();

  TExamDM& ExamDM() { return FExamDM; }
  TReportDM& ReportDM() { return FReportDM; }
  TCatalogPatientModel* PacientModel() { return FPacModel; }

  QTabWidget* pcPacients;
  QTableView* gridPacients;
  TCatalogFilterFrame* frFilter;
  QTableView* gridExams;
  QTableView* gridReports;
  QLabel* lbExams;
  QLabel* lbReports;
  TPacientCardFrame* frCard;
  QPushButton* btnExit;
  QToolButton *btnDelPacient, *btnExamsReport, *btnDelExam, *btnViewExam, *btnDelReport, *btnViewReport;
  QToolButton *btnExport, *btnImport;
  QMenuBar* mnuMain;
  QAction *actDelPacient, *actExamsReport, *actDelExam, *actViewExam, *actDelReport, *actViewReport;
  QAction *actExport, *actImport;
  QSplitter* spMain;
  QSplitter* spRight;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs an action of the user; a failure is reported to the user, never thrown into the event loop.
  void Guarded(const std::function<void()>& what);
  void TabChanged(int index);
  void PacientChanged();
  void ExamChanged();
  void UpdateEnabled();
  // The user's changes of the card into its rows (nothing when the card was only looked at).
  void FlushCard();
  void FocusChanged(QWidget* old, QWidget* now);
  void ReopenPacients(int32_t landOn);
  // The folder the exchange dialogs start in: the last one used, else the user's documents.
  static std::string ExchangeFolder();
  static void RememberExchangeFolder(const std::string& file);
  // Runs a dialog or viewer with the catalog hidden and refreshed afterwards.
  void RunAway(const std::function<void()>& what);

  TPacientsDM FPacDM;
  TExamDM FExamDM;
  TReportDM FReportDM;
  TCatalogPatientModel* FPacModel;
  TDataSetModel* FExamModel;
  TDataSetModel* FReportModel;
  bool FSilentPacient = false, FSilentExam = false, FSilentReport = false;
  int32_t FRememberedPacient = -1;
  int32_t FRememberedExam = -1;  // found again when its patient's examinations are read next
  int32_t FShownPacient = -2;    // the patient whose examinations and reports are listed
};

}  // namespace kv
