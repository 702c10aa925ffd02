#include "uExamFlow.h"

#include "dmExam.h"
#include "kv_log.h"

namespace kv {

namespace {

// Removes the examination the flow left without ECG (and the patient it created for it).
void DropUnrecorded(int32_t examId, int32_t lastPacientBefore) {
  if (examId < 0) return;
  if (TExamDM::DropWithoutEcg(examId, lastPacientBefore))
    LogIF("Обследование ID [%d] без записей ЭКГ удалено после отмены", examId);
}

}  // namespace

void TExamFlow::Run(int kind, TExamFlowSteps& steps) {
  int32_t examId = -1;
  int32_t programId = -1;
  int32_t lastPacient = TExamDM::LastPacientId();
  for (;;) {
    if (!steps.Card(kind, examId)) {
      if (examId < 0) return;
      if (steps.ConfirmCancel()) {
        DropUnrecorded(examId, lastPacient);
        return;
      }
      continue;
    }
    if (kind == 1 && !steps.Program(programId)) continue;
    if (!steps.Leads(examId)) continue;
    bool recorded = false;
    try {
      recorded = steps.Live(examId, kind == 1 ? programId : -1);
    } catch (...) {
      DropUnrecorded(examId, lastPacient);
      throw;
    }
    if (recorded)
      steps.Viewer(examId);
    else
      DropUnrecorded(examId, lastPacient);
    examId = -1;
    lastPacient = TExamDM::LastPacientId();
  }
}

}  // namespace kv
