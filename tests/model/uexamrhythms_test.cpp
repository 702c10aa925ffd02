// The examination-wide rhythm pass: windows, progress, removal of points spanning a pause, storing
// with the examination, and the range query.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "uExamModel.h"

namespace kv {
namespace {

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
constexpr double kSec = 1000.0 / kMSecsPerDay;

struct TRecordedProgress : IProgress {
  void Start(const std::string& text, double f) override { Texts.push_back(text), Fractions.push_back(f); }
  void Update(const std::string& text, double f) override { Texts.push_back(text), Fractions.push_back(f); }
  void Finish() override { ++Finished; }
  std::vector<std::string> Texts;
  std::vector<double> Fractions;
  int Finished = 0;
};

class TExamRhythmsTest : public testing::TDbTest {
 protected:
  // The LUDB recording twice over: the join at 5000 makes one long beat interval followed by a
  // normal one, a disturbance the pass finds.
  int32_t Store(size_t n, TDateTime pauseAt2 = 0) {
    const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), n);
    const int32_t id = testing::AddExam(0);
    testing::AddRecording(id, rec, kStart, [&](int i) {
      testing::TPieceOpts o;
      if (i == 2) o.PauseBefore = pauseAt2;
      return o;
    });
    return id;
  }
  std::unique_ptr<TExamModel> Open(int32_t id, IProgress* progress = nullptr) {
    auto m = std::make_unique<TExamModel>();
    m->SetIsLive(false);
    m->SetProgress(progress);
    m->Init(id);
    return m;
  }
};

TEST_F(TExamRhythmsTest, TwoWindowsFindTheJoinAndTheListIsStoredOnce) {
  const int32_t id = Store(10000);
  TRecordedProgress progress;
  auto m = Open(id, &progress);
  m->SureRhythmsLoaded();
  // Windows 0..7499 and 6000..9999.
  EXPECT_EQ(progress.Fractions, (std::vector<double>{0.01, 0.6, 1.2}));
  EXPECT_EQ(progress.Texts.front(), "Выполняется поиск нарушений ритма..");
  EXPECT_EQ(progress.Finished, 1);
  const TRhythmPointV found = m->GetRhythms();
  ASSERT_FALSE(found.empty());
  bool join = false;
  for (const TRhythmPoint& p : found) {
    join = join || (p.StartPos < 5000 && p.EndPos > 5000);
    // Resting examination: times from its start.
    EXPECT_NEAR(p.Time / kSec, p.StartPos * 0.002, 1e-3);
  }
  EXPECT_TRUE(join);
  EXPECT_TRUE(progress.Texts.back().find("Обнаружено нарушений - " + std::to_string(found.size())) != std::string::npos);

  // A second opening takes the stored list without a pass.
  TRecordedProgress again;
  auto m2 = Open(id, &again);
  m2->SureRhythmsLoaded();
  EXPECT_TRUE(again.Fractions.empty());
  const TRhythmPointV loaded = m2->GetRhythms();
  ASSERT_EQ(loaded.size(), found.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(loaded[i].StartPos, found[i].StartPos);
    EXPECT_EQ(loaded[i].EndPos, found[i].EndPos);
  }
}

TEST_F(TExamRhythmsTest, PointSpanningAPauseBetweenRecordsIsDropped) {
  auto plain = Open(Store(10000));
  plain->AnalyseRhythms();
  auto paused = Open(Store(10000, 10 * kSec));  // 10 s between records 1 and 2 (the join)
  paused->AnalyseRhythms();
  auto acrossJoin = [](const TRhythmPointV& v) {
    return std::count_if(v.begin(), v.end(), [](const TRhythmPoint& p) { return p.StartPos < 5000 && p.EndPos >= 5000; });
  };
  EXPECT_GT(acrossJoin(plain->GetRhythms()), 0);
  EXPECT_EQ(acrossJoin(paused->GetRhythms()), 0);
  EXPECT_EQ(paused->GetRhythms().size(), plain->GetRhythms().size() - acrossJoin(plain->GetRhythms()));
}

TEST_F(TExamRhythmsTest, RangeTakesPointsLyingWhollyInside) {
  const int32_t id = Store(2500);
  TRhythmPointV stored(3);
  stored[0].StartPos = 1200, stored[0].EndPos = 1900;
  stored[1].StartPos = 900, stored[1].EndPos = 1100;
  stored[2].StartPos = 1900, stored[2].EndPos = 2100;
  TExamDM::Update(id, stored);
  auto m = Open(id);
  m->SureRhythmsLoaded();
  TRhythmPointV out;
  m->BuildRhythmsInRange(1000, 2000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].StartPos, 1200);
  TRhythmPointV none;
  m->BuildRhythmsInRange(3000, 4000, none);
  EXPECT_TRUE(none.empty());
}

// The live run's points: absolute times, the same disturbance found by overlapping analyses once.
TEST(ExamLiveRhythms, LastSecondsAreCountedFromTheClock) {
  TExamModel m;
  const TDateTime now = kStart + 600 * kSec;
  auto at = [&](double secondsAgo, int32_t start) {
    TRhythmPoint p{};
    p.StartPos = start;
    p.EndPos = start + 400;
    p.Time = now - secondsAgo * kSec;
    return p;
  };
  EXPECT_EQ(m.AddLiveRhythms({at(25, 100), at(5, 300)}), 2);
  // The next analysis 2 s later finds the 5-s-old one again (a few ms apart) and an older one.
  EXPECT_EQ(m.AddLiveRhythms({at(5.004, 1300), at(15, 200)}), 1);
  TRhythmPointV out;
  ASSERT_TRUE(m.SafeGetLastRhythms(out, 20, now));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].StartPos, 200) << "in time order";
  EXPECT_EQ(out[1].StartPos, 300);
  EXPECT_FALSE(m.SafeGetLastRhythms(out, 4, now));
  EXPECT_TRUE(out.empty());
  // On the wall clock: a point found now is among the last seconds now.
  TRhythmPoint fresh = at(0, 5000);
  fresh.Time = Now() - 1 * kSec;
  m.AddLiveRhythms({fresh});
  ASSERT_TRUE(m.SafeGetLastRhythms(out, 10));
  EXPECT_EQ(out.back().StartPos, 5000);
  // The examination's own list (times from the load) is another thing.
  EXPECT_TRUE(m.GetRhythms().empty());
}

TEST(ExamLiveRhythms, TimesOfTheAnalysedFragmentBecomeAbsolute) {
  // As ExtractRhythms leaves them: the negated span from the start to the fragment's last sample.
  TRhythmPointV found(2);
  found[0].Time = -MSecToTime(12000);
  found[1].Time = -MSecToTime(3000);
  const TDateTime end = kStart + 60 * kSec;
  TExamModel::MakeRhythmTimesAbsolute(found, end);
  EXPECT_NEAR((found[0].Time - kStart) / kSec, 48.0, 1e-6);
  EXPECT_NEAR((found[1].Time - kStart) / kSec, 57.0, 1e-6);
}

TEST(ExamLiveRhythms, ReadWhileTheAnalysisAdds) {
  TExamModel m;
  const TDateTime now = kStart;
  std::thread adder([&] {
    for (int i = 0; i < 2000; ++i) {
      TRhythmPoint p{};
      p.StartPos = i;
      p.Time = now - (2000 - i - 0.5) * kSec;  // one a second, the newest half a second ago
      m.AddLiveRhythms({p});
    }
  });
  size_t seen = 0;
  TRhythmPointV out;
  for (int i = 0; i < 2000; ++i)
    if (m.SafeGetLastRhythms(out, 30, now)) seen = std::max(seen, out.size());
  adder.join();
  ASSERT_TRUE(m.SafeGetLastRhythms(out, 30, now));
  EXPECT_EQ(out.size(), 30u);
  EXPECT_LE(seen, 30u);
}

}  // namespace
}  // namespace kv
