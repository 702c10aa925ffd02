// The new-examination loop on a real database with scripted windows: cancelling the card with and
// without an examination, going back from the scheme and the program, the viewer after a kept
// recording, and nothing left behind by a cancelled or failing flow but what others stored.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "../db/db_testing.h"
#include "dmExam.h"
#include "exam_building.h"
#include "uExamFlow.h"

namespace kv {
namespace {

// Windows answering from a script; every call is written to Log. At the call logged TerminateAt the
// program is asked to end: that window and every one after it closes at once, unanswered (as modal
// windows do once the application's event loops have been told to exit).
class TScript : public TExamFlowSteps {
 public:
  std::deque<bool> Cards, Confirms, Programs, Leadss, Lives;
  std::string TerminateAt;
  bool Terminating = false;
  std::vector<std::string> Log;
  // The card's new examination, and whether the card created its patient.
  std::function<int32_t()> NewExam = [] { return testing::AddExam(1); };
  bool NewPacient = true;
  std::function<void(int32_t)> Record = [](int32_t) {};

  bool Card(int kind, int32_t& examId, bool& newPacient) override {
    Log.push_back("card " + std::to_string(kind) + (examId < 0 ? " new" : " same"));
    if (Closed()) return false;
    if (!Pop(Cards)) return false;
    if (examId < 0) {
      examId = NewExam();
      newPacient = NewPacient;
    }
    return true;
  }
  bool ConfirmCancel() override {
    Log.push_back("confirm");
    if (Closed()) return false;
    return Pop(Confirms);
  }
  bool Program(int32_t& programId) override {
    Log.push_back("program");
    programId = 901;
    if (Closed()) return false;
    return Pop(Programs);
  }
  bool Leads(int32_t) override {
    Log.push_back("leads");
    if (Closed()) return false;
    return Pop(Leadss);
  }
  bool Live(int32_t examId, int32_t programId) override {
    Log.push_back("live " + std::to_string(programId));
    if (Closed()) return false;
    const bool kept = Pop(Lives);
    if (kept) Record(examId);
    return kept;
  }
  void Viewer(int32_t) override { Log.push_back("viewer"); }
  bool TerminationRequested() override { return Terminating; }

 private:
  // True when the window closes unanswered: the termination came now or before. A flow that keeps
  // opening windows after it would spin for ever; the script stops it.
  bool Closed() {
    if (Log.back() == TerminateAt) Terminating = true;
    if (!Terminating) return false;
    if (++FClosedAfterTermination > 50) throw std::runtime_error("the flow keeps opening windows after termination");
    return true;
  }
  int FClosedAfterTermination = 0;
  static bool Pop(std::deque<bool>& q) {
    if (q.empty()) throw std::runtime_error("script ran out");
    const bool v = q.front();
    q.pop_front();
    return v;
  }
};

using Log = std::vector<std::string>;

class TExamFlowTest : public testing::TDbTest {};

TEST_F(TExamFlowTest, CancellingTheFirstCardAsksNothing) {
  TScript s;
  s.Cards = {false};
  TExamFlow::Run(0, s);
  EXPECT_EQ(s.Log, (Log{"card 0 new"}));
}

TEST_F(TExamFlowTest, BackFromTheSchemeAndCancelAfterAskingLeavesNothing) {
  const int32_t before = Count("PACIENT");
  TScript s;
  s.Cards = {true, true, false, false};
  s.Leadss = {false, false};
  s.Confirms = {false, true};
  TExamFlow::Run(0, s);
  EXPECT_EQ(s.Log, (Log{"card 0 new", "leads", "card 0 same", "leads", "card 0 same", "confirm",
                        "card 0 same", "confirm"}));
  EXPECT_EQ(Count("EXAMEN"), 0);
  EXPECT_EQ(Count("PACIENT"), before) << "the patient the card created went with it";
}

TEST_F(TExamFlowTest, AStressTestGoesThroughTheProgramAndTheViewerThenAFreshCard) {
  const TSmintM rec = testing::ReadCsv12(testing::LudbRecording());
  TScript s;
  s.Record = [&](int32_t examId) {
    testing::AddRecording(examId, rec, EncodeDate(2026, 1, 1), [](int) { return testing::TPieceOpts{}; });
  };
  s.Cards = {true, true, true, false};
  s.Programs = {false, true, true};
  s.Leadss = {true, true};
  s.Lives = {true, false};
  TExamFlow::Run(1, s);
  EXPECT_EQ(s.Log, (Log{"card 1 new", "program", "card 1 same", "program", "leads", "live 901", "viewer",
                        "card 1 new", "program", "leads", "live 901", "card 1 new"}));
  EXPECT_EQ(Count("EXAMEN"), 1) << "the recorded examination stays, the unrecorded one is removed";
}

// A recording stopped with nothing stored (the electrocardiograph sent nothing) is not kept: no
// viewer, and the examination and the patient the card created for it are removed.
TEST_F(TExamFlowTest, AStopWithNothingStoredKeepsNoExamination) {
  const int32_t before = Count("PACIENT");
  TScript s;
  s.Cards = {true, false};
  s.Leadss = {true};
  s.Lives = {true};  // STOP, and Record stores nothing
  TExamFlow::Run(0, s);
  EXPECT_EQ(s.Log, (Log{"card 0 new", "leads", "live -1", "card 0 new"}));
  EXPECT_EQ(Count("EXAMEN"), 0);
  EXPECT_EQ(Count("PACIENT"), before);
}

// The program asked to end (SIGTERM) at any window of the flow: the flow ends at once as if
// cancelled, without asking, and drops the examination it left without ECG.
TEST_F(TExamFlowTest, TerminationEndsTheFlowAndDropsTheUnrecordedExamination) {
  const struct {
    const char* At;
    std::deque<bool> Cards, Leadss;
    Log Expected;
  } cases[] = {
      {"live 901", {true}, {true}, {"card 1 new", "program", "leads", "live 901"}},
      {"leads", {true}, {}, {"card 1 new", "program", "leads"}},
      {"card 1 same", {true, true}, {false}, {"card 1 new", "program", "leads", "card 1 same"}},
      {"confirm", {true, false}, {false}, {"card 1 new", "program", "leads", "card 1 same", "confirm"}},
  };
  const int32_t before = Count("PACIENT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At);
    TScript s;
    s.TerminateAt = c.At;
    s.Cards = c.Cards;
    s.Programs = {true};
    s.Leadss = c.Leadss;
    TExamFlow::Run(1, s);
    EXPECT_EQ(s.Log, c.Expected);
    EXPECT_EQ(Count("EXAMEN"), 0);
    EXPECT_EQ(Count("PACIENT"), before);
  }
}

// Patients the card did not create stay when their new examination is dropped: one with an older
// examination, and one stored elsewhere (another workstation, the catalog) after the flow began
// and chosen in the card, with nothing else stored yet.
TEST_F(TExamFlowTest, OnlyThePatientTheCardCreatedGoesWithTheDroppedExamination) {
  const int32_t kept = testing::AddExam(0);
  const int32_t returning = TExamDM::Load(kept)->PacientId;
  int32_t other = -1;
  const std::function<int32_t()> cards[] = {
      [&] { return testing::AddExamFor(returning); },
      [&] { return testing::AddExamFor(other = testing::AddPacient()); },
  };
  for (const auto& card : cards) {
    TScript s;
    s.NewExam = card;
    s.NewPacient = false;
    s.Cards = {true, false};
    s.Leadss = {true};
    s.Lives = {false};
    TExamFlow::Run(0, s);
  }
  EXPECT_EQ(Count("EXAMEN"), 1);
  EXPECT_TRUE(TExamDM::Load(kept));
  EXPECT_EQ(Count("PACIENT"), 2) << "the returning patient and the one stored elsewhere stay";
}

// A window failing with an exception, at any step, leaves no examination without ECG and no patient
// the card created for it; the error goes on.
TEST_F(TExamFlowTest, AFailingWindowLeavesNothingBehind) {
  const struct {
    const char* Step;
    std::deque<bool> Programs, Leadss;
  } cases[] = {
      {"program", {}, {}},
      {"scheme", {true}, {}},
      {"live window", {true}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    TScript s;
    s.Cards = {true};
    s.Programs = c.Programs;
    s.Leadss = c.Leadss;
    EXPECT_THROW(TExamFlow::Run(1, s), std::runtime_error);  // the script runs out at the step
    EXPECT_EQ(Count("EXAMEN"), 0);
    EXPECT_EQ(Count("PACIENT"), 0);
  }
}

}  // namespace
}  // namespace kv
