#pragma once
// The new-examination loop of the main menu: patient card, (stress test) program, electrode
// scheme, live window, stored viewer, then a fresh card for the next patient, until the card is
// cancelled. The windows are behind TExamFlowSteps so the loop runs the same with real windows and
// in tests.
//
// What a cancelled or failed flow created is removed: an examination left without ECG (the card
// creates it before the devices are tested, and a recording may be stopped before anything was
// stored) and the patient the card created for it, when nothing else of theirs is stored. A
// program asked to end (SIGTERM) ends the flow at once in the same way.
#include <cstdint>

namespace kv {

class TExamFlowSteps {
 public:
  virtual ~TExamFlowSteps() = default;
  // The patient card of kind 0 (resting) or 1 (stress); true on OK with examId the examination
  // and newPacient set when the card stored a new patient for it.
  virtual bool Card(int kind, int32_t& examId, bool& newPacient) = 0;
  // "Вы уверены, что хотите отменить обследование и вернуться в главное меню программы?"
  virtual bool ConfirmCancel() = 0;
  // The stress program; true with programId chosen.
  virtual bool Program(int32_t& programId) = 0;
  // The electrode scheme; true to go on.
  virtual bool Leads(int32_t examId) = 0;
  // The live window; true when the recording was stopped with STOP (the flow keeps it when ECG of
  // it was stored).
  virtual bool Live(int32_t examId, int32_t programId) = 0;
  virtual void Viewer(int32_t examId) = 0;
  // The program was asked to end (SIGTERM): from then on every window closes at once unanswered.
  virtual bool TerminationRequested() { return false; }
};

class TExamFlow {
 public:
  static constexpr const char* kCancelQuestion =
      "Вы уверены, что хотите отменить обследование и вернуться в главное меню программы?";

  // kind 0: resting ECG, 1: stress test. Needs this thread's database connection.
  static void Run(int kind, TExamFlowSteps& steps);
};

}  // namespace kv
