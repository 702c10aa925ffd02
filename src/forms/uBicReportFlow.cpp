/*
 * Runs the stress-report wizard and then the report in a loop, until the report succeeds or the
 * wizard is cancelled.
 */
#include "uBicReportFlow.h"

#include "fBicReportWizard.h"
#include "uBicEcgReportDM.h"
#include "uBicReportLogic.h"
#include "uExamModel.h"

namespace kv {

bool RunBicReportFlow(TExamModel& model, QWidget* parent) {
  CalculateReportPhotos(model);
  TBicReportWizard wizard(parent);
  wizard.SetModel(&model);
  for (;;) {
    const bool report = wizard.Execute();
    model.Save();
    if (!report) return false;
    if (TBicEcgReportDM::Execute(model, false)) {
      // The lock is written by a second save, and only after the report succeeded.
      if (wizard.LockRequested()) {
        model.SetLocked(true);
        model.Save();
      }
      return true;
    }
  }
}

}  // namespace kv
