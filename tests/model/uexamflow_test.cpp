// The new-examination loop on a real database with scripted windows: cancelling the card with and
// without an examination, going back from the scheme and the program, the viewer after a kept
// recording, and nothing left behind by a cancelled flow.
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

int32_t Count(const std::string& table) {
  TFbDatabase& db = TKvDb::GetThreadConn().GetFIBDatabase();
  TFbStatement st(db, db.DefaultTransaction());
  st.SetSQL("select count(*) from " + table);
  st.Execute({});
  TDbValues row;
  st.Fetch(row);
  st.Close();
  return row.at(0).AsInteger();
}

// Windows answering from a script; every call is written to Log.
class TScript : public TExamFlowSteps {
 public:
  std::deque<bool> Cards, Confirms, Programs, Leadss, Lives;
  std::vector<std::string> Log;
  std::function<int32_t()> NewExam = [] { return testing::AddExam(1); };
  std::function<void(int32_t)> Record = [](int32_t) {};

  bool Card(int kind, int32_t& examId) override {
    Log.push_back("card " + std::to_string(kind) + (examId < 0 ? " new" : " same"));
    if (!Pop(Cards)) return false;
    if (examId < 0) examId = NewExam();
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

TEST_F(TExamFlowTest, AnExistingPatientStaysWhenTheirNewExaminationIsDropped) {
  const int32_t kept = testing::AddExam(0);
  const int32_t pacient = TExamDM::Load(kept)->PacientId;
  TScript s;
  s.NewExam = [&] {
    TEntityExam e;
    e.PacientId = pacient;
    e.DoctorName = "Врач";
    return TExamDM::AppendNewExam(e);
  };
  s.Cards = {true, false};
  s.Leadss = {true};
  s.Lives = {false};
  TExamFlow::Run(0, s);
  EXPECT_EQ(Count("EXAMEN"), 1);
  EXPECT_EQ(Count("PACIENT"), 1);
  EXPECT_TRUE(TExamDM::Load(kept));

  // A live window failing with an exception leaves no examination without ECG either.
  TScript f;
  f.Cards = {true};
  f.Leadss = {true};
  EXPECT_THROW(TExamFlow::Run(0, f), std::runtime_error);  // the script runs out inside Live
  EXPECT_EQ(Count("EXAMEN"), 1);
}

}  // namespace
}  // namespace kv
