// The stages of a stored stress test keep their bounds when the report's operator sets one stage's
// load to its neighbour's: they come back as two stages, each with its own snapshot, and either
// can be set apart again.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "uBicReportLogic.h"
#include "uExamModel.h"

namespace kv {
namespace {

class StageBoundsTest : public testing::TDbTest {
 protected:
  // Opens the examination with its report snapshots: (load, record ID) of each.
  std::vector<std::pair<int32_t, int32_t>> Stages(int32_t exam, const std::function<void(TExamModel&)>& edit = {}) {
    TExamModel m;
    m.SetIsLive(false);
    m.Init(exam);
    m.SureReportPhotosLoaded();
    if (edit) {
      edit(m);
      m.Save();
    }
    std::vector<std::pair<int32_t, int32_t>> stages;
    for (int i = 0; i < m.GetReportPhotos().Count(); ++i)
      stages.emplace_back(m.GetReportPhotos()[i]->GetPower(), m.GetReportPhotos()[i]->GetDbId());
    return stages;
  }
};

TEST_F(StageBoundsTest, AStageSetToItsNeighboursLoadStaysAStage) {
  // 20 s of rest, 20 s at 50 W, 20 s at 100 W, records of 5 s.
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 12 * 2500);
  const int32_t exam = testing::AddExam(1);
  testing::AddRecording(exam, rec, EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0),
                        [](int i) { return testing::TPieceOpts{i < 4 ? 0 : i < 8 ? 50 : 100}; });
  const auto opened = Stages(exam);
  ASSERT_EQ(opened.size(), 3u);
  const auto setLoad = [](int stage, const char* load) {
    return [=](TExamModel& m) { ASSERT_TRUE(ApplyStageEdit(m.GetReportPhotos(), m.GetAutoConclusion(), stage, scLoad, load)); };
  };

  // The 100 W stage set to 50 W: still three stages, the last one at 50 W with its own snapshot.
  EXPECT_EQ(Stages(exam, setLoad(2, "50")).size(), 3u);
  auto stages = Stages(exam);
  ASSERT_EQ(stages.size(), 3u) << "the stage set to its neighbour's load was merged into it";
  EXPECT_EQ(stages[1], opened[1]);
  EXPECT_EQ(stages[2], std::make_pair(50, opened[2].second));

  // Set apart again: each stage as it was recorded.
  Stages(exam, setLoad(2, "100"));
  EXPECT_EQ(Stages(exam), opened);
}

}  // namespace
}  // namespace kv
