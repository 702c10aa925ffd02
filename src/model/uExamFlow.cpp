#include "uExamFlow.h"

#include <exception>
#include <string>

#include "dmExam.h"
#include "kv_log.h"

namespace kv {

namespace {

// Removes the examination the flow left without ECG (and the patient the card created for it).
void DropUnrecorded(int32_t examId, bool newPacient) {
  if (examId < 0) return;
  if (TExamDM::DropWithoutEcg(examId, newPacient))
    LogIF("Обследование ID [%d] без записей ЭКГ удалено после отмены", examId);
}

}  // namespace

void TExamFlow::Run(int kind, TExamFlowSteps& steps) {
  int32_t examId = -1;
  int32_t programId = -1;
  // The card created the current examination's patient (at its first pass: later passes show the
  // stored card).
  bool newPacient = false;
  for (;;) {
    try {
      bool created = false;
      if (!steps.Card(kind, examId, created)) {
        if (examId < 0) return;
        if (steps.ConfirmCancel()) {
          DropUnrecorded(examId, newPacient);
          return;
        }
        continue;
      }
      newPacient = newPacient || created;
      if (kind == 1 && !steps.Program(programId)) continue;
      if (!steps.Leads(examId)) continue;
      if (steps.Live(examId, kind == 1 ? programId : -1))
        steps.Viewer(examId);
      else
        DropUnrecorded(examId, newPacient);
    } catch (...) {
      // A failing window leaves nothing half made behind; its error goes on to the caller.
      try {
        DropUnrecorded(examId, newPacient);
      } catch (const std::exception& e) {
        LogE(std::string("Обследование без записей ЭКГ не удалено: ") + e.what());
      }
      throw;
    }
    examId = -1;
    newPacient = false;
  }
}

}  // namespace kv
