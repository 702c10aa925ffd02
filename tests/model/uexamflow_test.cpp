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

// Windows answering from a script; every call is written to Log.
class TScript : public TExamFlowSteps {
 public:
  std::deque<bool> Cards, Confirms, Programs, Leadss, Lives;
  std::vector<std::string> Log;
  // The card's new examination, and whether the card created its patient.
  std::function<int32_t()> NewExam = [] { return testing::AddExam(1); };
  bool NewPacient = true;
  std::function<void(int32_t)> Record = [](int32_t) {};

  bool Card(int kind, int32_t& examId, bool& newPacient) override {
    Log.push_back("card " + std::to_string(kind) + (examId < 0 ? " new" : " same"));
    if (!Pop(Cards)) return false;
    if (examId < 0) {
      examId = NewExam();
      newPacient = NewPacient;
    }
    return true;
  }
  bool ConfirmCancel() override {
    Log.push_back("confirm");
    return Pop(Confirms);
  }
  bool Program(int32_t& programId) override {
    Log.push_back("program");
    programId = 901;
    return Pop(Programs);
  }
  bool Leads(int32_t) override {
    Log.push_back("leads");
    return Pop(Leadss);
  }
  bool Live(int32_t examId, int32_t programId) override {
    Log.push_back("live " + std::to_string(programId));
    const bool kept = Pop(Lives);
    if (kept) Record(examId);
    return kept;
  }
  void Viewer(int32_t) override { Log.push_back("viewer"); }

 private:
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
