/*
 * Builds the report wizard lazily and runs it modally. The recognition handler lives in one
 * function-local static shared by every wizard, and the trends form is made on demand. Execute
 * adds the four pages only on its first call; later calls reactivate the page where the last pass
 * ended. After the modal loop it processes pending events and lets the current page write its
 * state back, then reports whether Finish accepted the dialog.
 */
#include "fBicReportWizard.h"

#include <QApplication>
#include <QPushButton>

#include "fBicReportPages.h"
#include "fChSSInfo.h"
#include "frmChSSGraph.h"
#include "uExamModel.h"

namespace kv {

namespace {
TBicReportWizard::TRecognHandler& Handler() {
  // Function-local static: built on first use, so it exists before any SetRecognHandler call.
  static TBicReportWizard::TRecognHandler handler;
  return handler;
}
}  // namespace

void TBicReportWizard::SetRecognHandler(TRecognHandler handler) { Handler() = std::move(handler); }
const TBicReportWizard::TRecognHandler& TBicReportWizard::RecognHandler() { return Handler(); }

TBicReportWizard::TBicReportWizard(QWidget* parent) : TBaseWizard(parent) {
  setObjectName(QStringLiteral("TBicReportWizard"));
  setWindowTitle(QStringLiteral("Подготовка отчета"));
  btnFinish->setText(QStringLiteral("Отчет"));
  btnFinish->setAccessibleName(QStringLiteral("Отчет"));
}

TBicReportWizard::~TBicReportWizard() = default;

TChSSInfoForm* TBicReportWizard::ChSSInfoForm() {
  if (FChSSInfoForm == nullptr) {
    // A window of the wizard's own, so that it takes input while the wizard is modal.
    FChSSInfoForm = new TChSSInfoForm(this);
    // Init runs only when the form is created, so the graph keeps the model set at first use; a
    // later SetModel does not reach it.
    FChSSInfoForm->Graph()->Init(FModel);
  }
  return FChSSInfoForm;
}

bool TBicReportWizard::Execute() {
  if (!FPagesAdded) {
    FPagesAdded = true;
    FResults = new TBicEcgExamResultsPageFrame(this);
    FReasons = new TBicFinishReasonPageFrame(this);
    FConclusion = new TBicMainConclusionsRepPage(this);
    FOptions = new TBicOptsRepPage(this);
    AddPage(FResults);
    AddPage(FReasons);
    AddPage(FConclusion);
    AddPage(FOptions);
  } else if (CurrentPage() != nullptr) {
    // Opens again where the previous pass ended.
    ActivateNewPage(CurrentPage());
  }
  const int result = exec();
  QApplication::processEvents();
  // Runs whether the wizard was accepted or cancelled, so the page's edits survive into the next
  // pass.
  if (CurrentPage() != nullptr) CurrentPage()->ToParams();
  return result == QDialog::Accepted;
}

void TBicReportWizard::UpdateControlsEnabledState() {
  TBaseWizard::UpdateControlsEnabledState();
  // Finish stays enabled on every page, whatever the base wizard decided, so the report can be
  // made from any page.
  btnFinish->setEnabled(true);
}

// Accepting is all Finish does; Execute turns it into a true result.
void TBicReportWizard::Finish() { accept(); }

}  // namespace kv
