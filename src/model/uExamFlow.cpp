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
      // Asked to end (SIGTERM): every window now closes at once unanswered, so the flow ends here
      // as if cancelled instead of opening them again and again.
      if (steps.TerminationRequested()) {
        LogI("Обследование прервано завершением программы");
        DropUnrecorded(examId, newPacient);
        return;
      }
      bool created = false;
      if (!steps.Card(kind, examId, created)) {
        if (examId < 0) return;
        if (steps.TerminationRequested() || steps.ConfirmCancel()) {
          DropUnrecorded(examId, newPacient);
          return;
        }
        continue;
      }
      newPacient = newPacient || created;
      if (kind == 1 && !steps.Program(programId)) continue;
      if (!steps.Leads(examId)) continue;
      const bool stopped = steps.Live(examId, kind == 1 ? programId : -1);
      // A recording stopped before anything was stored is no examination to view or keep.
      if (stopped && TExamDM::HasEcg(examId)) {
        steps.Viewer(examId);
      } else {
        if (stopped) LogWF("Обследование ID [%d] остановлено без записей ЭКГ", examId);
        DropUnrecorded(examId, newPacient);
      }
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
