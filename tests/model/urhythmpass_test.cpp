// The rhythm pass on a thread of its own, on a real database: the list it stores is the one the
// pass on the caller's thread finds; a cancelled pass stores nothing and reports no end; a failure
// reaches the end's handler.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "rhythm_pass_testing.h"
#include "uExamModel.h"
#include "uRhythmPass.h"

namespace kv {
namespace {

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);

// What a pass reported, from its thread.
struct TReports {
  std::mutex Lock;
  std::vector<int> Percents;
  int Ends = 0;
  std::promise<TRhythmPass::TResult> End;

  TRhythmPass::TProgressFn Progress() {
    return [this](int percent) {
      std::lock_guard<std::mutex> g(Lock);
      Percents.push_back(percent);
    };
  }
  TRhythmPass::TDoneFn Done() {
    return [this](const TRhythmPass::TResult& r) {
      std::lock_guard<std::mutex> g(Lock);
      ++Ends;
      End.set_value(r);
    };
  }
  std::vector<int> SeenPercents() {
    std::lock_guard<std::mutex> g(Lock);
    return Percents;
  }
};

class TRhythmPassTest : public testing::TDbTest {
 protected:
  // 40 s of the LUDB recording tiled: the joins of the tiles are disturbances the pass finds, in
  // windows at 0, 6000, 12000 and 18000.
  int32_t Store() {
    const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 20000);
    const int32_t id = testing::AddExam(0);
    testing::AddRecording(id, rec, kStart, [](int) { return testing::TPieceOpts{}; });
    Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
    return id;
  }
  static TRhythmPass::TResult Await(TReports& reports) {
    std::future<TRhythmPass::TResult> end = reports.End.get_future();
    EXPECT_EQ(end.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the pass never ended";
    return end.get();
  }
  bool Stored(int32_t id) {
    TRhythmPointV stored;
    return TExamDM::LoadRhythms(id, stored);
  }
};

TEST_F(TRhythmPassTest, StoresAndHandsOverTheListThePassOnTheCallersThreadFinds) {
  const int32_t id = Store();
  TReports reports;
  TRhythmPass pass(id, reports.Progress(), reports.Done());
  const TRhythmPass::TResult result = Await(reports);
  ASSERT_TRUE(result.Ok) << result.Error;

  TExamModel here;
  here.SetIsLive(false);
  here.Init(id);
  ASSERT_TRUE(here.AnalyseRhythms());
  const TRhythmPointV expected = here.GetRhythms();
  ASSERT_GE(expected.size(), 3u) << "the joins at 5000, 10000 and 15000 at least";
  TRhythmPointV stored;
  ASSERT_TRUE(TExamDM::LoadRhythms(id, stored)) << "stored and committed by the pass's connection";
  for (const TRhythmPointV* list : std::initializer_list<const TRhythmPointV*>{&result.Rhythms, &stored}) {
    ASSERT_EQ(list->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*list)[i].StartPos, expected[i].StartPos) << i;
      EXPECT_EQ((*list)[i].EndPos, expected[i].EndPos) << i;
      EXPECT_DOUBLE_EQ((*list)[i].Time, expected[i].Time) << i;
    }
  }
  // Whole percents, each told once: the start, then after every window.
  EXPECT_EQ(reports.SeenPercents(), (std::vector<int>{1, 30, 60, 90, 100}));

  // The next opening takes the stored list without a pass.
  TExamModel next;
  next.SetIsLive(false);
  next.Init(id);
  EXPECT_TRUE(next.LoadStoredRhythms());
  EXPECT_EQ(next.GetRhythms().size(), expected.size());
}

TEST_F(TRhythmPassTest, ACancelledPassStoresNothingAndReportsNoEnd) {
  // Cancelled before its first window, part of the way, and after its last window before storing.
  for (const int holdAt : {1, 60, 100}) {
    SCOPED_TRACE(holdAt);
    const int32_t id = Store();
    TReports reports;
    testing::TRhythmPassHold hold(holdAt);
    {
      TRhythmPass pass(id, reports.Progress(), reports.Done());
      ASSERT_TRUE(hold.WaitHeld());
      EXPECT_EQ(hold.HeldAt(), holdAt);
      pass.Cancel();
    }  // waits for the thread's end
    EXPECT_EQ(reports.Ends, 0);
    EXPECT_EQ(reports.SeenPercents().back(), holdAt) << "no window after the cancel";
    EXPECT_FALSE(Stored(id));
  }
}

TEST_F(TRhythmPassTest, AFailureReachesTheEndWithItsMessage) {
  TReports reports;
  TRhythmPass pass(987654, reports.Progress(), reports.Done());
  const TRhythmPass::TResult result = Await(reports);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Error, "Обследование не найдено (ID 987654)");
  EXPECT_TRUE(result.Rhythms.empty());
}

}  // namespace
}  // namespace kv
