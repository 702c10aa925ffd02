/*
 * Wires the windows together through static callbacks: the catalog opens exams in the static
 * viewer, the viewer runs the stress-report flow, and that flow's wizard opens the recognition
 * control.
 */
#include "uWindowLinks.h"

#include "fBicReportWizard.h"
#include "fCatalog.h"
#include "fEcgViewerStatic.h"
#include "fRecognControl.h"
#include "uBicReportFlow.h"

namespace kv {

void InstallWindowLinks() {
  TCatalogF::SetExamOpener([](int32_t examId, QWidget* parent) { TEcgViewerStaticF::Execute(examId, parent); });
  TEcgViewerStaticF::SetStressReportRunner(
      [](TExamModel& model, QWidget* viewer) { return RunBicReportFlow(model, viewer); });
  TBicReportWizard::SetRecognHandler([](TPhotoList& photos, QWidget* parent) { TRecognControl::Execute(photos, parent); });
}

}  // namespace kv
