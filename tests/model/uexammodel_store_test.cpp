// What the examination model stores and takes back on real embedded databases: the operator's work
// on the stage snapshots (beats, beats chosen for averaging, measurements), the examination's values
// the windows change, and the stage list after a failure part of the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../db/db_testing.h"
#include "dbBaseDSetDM.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "exam_building.h"
#include "uBeatChoice.h"
#include "uExamModel.h"
#include "uRecognReview.h"

namespace kv {
namespace {

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);

class TExamModelStoreTest : public testing::TDbTest {
 protected:
  // 5-s records: rest, 50 W and 100 W, 20 s each: three stage snapshots of the last 10 s of the
  // stage, each spanning two records.
  int32_t StoreStress() {
    const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 12 * 2500);
    const int32_t id = testing::AddExam(1);
    testing::AddRecording(id, rec, kStart, [](int i) { return testing::TPieceOpts{i < 4 ? 0 : i < 8 ? 50 : 100}; });
    return id;
  }
  std::unique_ptr<TExamModel> Open(int32_t id) {
    auto m = std::make_unique<TExamModel>();
    m->SetIsLive(false);
    m->Init(id);
    return m;
  }
};

TEST_F(TExamModelStoreTest, OperatorsWorkOnAStageComesBackWhenReopened) {
  const int32_t id = StoreStress();
  TIntV beats[3], chosen;
  TSmintM averaged;
  float editedST = 0;
  int32_t dbId = -1, ecgPosition = -1;
  {
    auto m = Open(id);
    m->SureReportPhotosLoaded();
    const TPhotoList& photos = m->GetReportPhotos();
    ASSERT_EQ(photos.Count(), 3);
    for (int i = 0; i < 3; ++i) beats[i] = photos[i]->GetChSS().RPos;
    const IPhoto& stage = photos[1];
    dbId = stage->GetDbId();
    ecgPosition = stage->GetEcgPosition();
    ASSERT_EQ(ecgPosition, 15000);
    // The operator leaves the first and the last complex out of the average ...
    const TIntV complexes = stage->GetChSS().ComplexPos;
    ASSERT_GE(complexes.size(), 5u);
    chosen.assign(complexes.begin() + 1, complexes.end() - 1);
    stage->InitAveragedPos(chosen);
    stage->RecalculateFRD(true);
    averaged = stage->GetMData();
    // ... and moves the I line of V5.
    TFRD frd = stage->GetFrd();
    frd.Measures[leadV5].AmplST += 1.5f;
    editedST = frd.Measures[leadV5].AmplST;
    stage->InitFrd(frd);
    m->Save();
  }

  // Stored relative to the record the snapshot is stored under (it starts 2500 samples before it).
  TChSSRec stored;
  ASSERT_TRUE(TEcgDataDM::Load(dbId, stored));
  ASSERT_EQ(stored.RPos.size(), beats[1].size());
  for (size_t i = 0; i < stored.RPos.size(); ++i) EXPECT_EQ(stored.RPos[i], beats[1][i] - 2500);
  EXPECT_EQ(stored.StartPos, ecgPosition);
  EXPECT_EQ(stored.EndPos, ecgPosition + 4999);

  auto m = Open(id);
  m->SureReportPhotosLoaded();
  const TPhotoList& photos = m->GetReportPhotos();
  ASSERT_EQ(photos.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(photos[i]->GetCustomChSSArr(), beats[i]) << "stage " << i;
  const IPhoto& stage = photos[1];
  EXPECT_EQ(stage->GetChSS().AveragedPos, chosen);
  EXPECT_EQ(stage->GetMData(), averaged) << "the complexes the stored measurements were made on";
  EXPECT_FLOAT_EQ(stage->GetFrd().Measures[leadV5].AmplST, editedST);
}

TEST_F(TExamModelStoreTest, ReviewCorrectionsComeBackWhenReopened) {
  const int32_t id = StoreStress();
  TWavePoints moved;
  TWaveMeasures measured;
  TIntV chosen;
  {
    auto m = Open(id);
    m->SureReportPhotosLoaded();
    TRecognReview review(m->GetReportPhotos());
    review.SetImageSize(634, 400);
    review.Select(1, 2);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(review.KeyMove(TRecognReview::TKey::Right, false));
    ASSERT_TRUE(review.KeyMove(TRecognReview::TKey::Up, true));
    const IPhoto& stage = m->GetReportPhotos()[2];
    std::vector<bool> ticks = ChosenBeats(stage->GetChSS());
    ticks[1] = !ticks[1];
    ApplyChosenBeats(*stage, ticks);
    // The beats rechosen after the move: the review writes its lines into the new recognition.
    review.Select(1, 2);
    ASSERT_TRUE(review.KeyMove(TRecognReview::TKey::Left, false));
    moved = stage->GetFrd().Points[1];
    measured = stage->GetFrd().Measures[1];
    chosen = stage->GetChSS().AveragedPos;
    EXPECT_TRUE(m->GetReportPhotos().GetModified());
    m->Save();
  }
  auto m = Open(id);
  m->SureReportPhotosLoaded();
  const IPhoto& stage = m->GetReportPhotos()[2];
  EXPECT_EQ(stage->GetChSS().AveragedPos, chosen);
  EXPECT_FLOAT_EQ(stage->GetFrd().Points[1].JPoint, moved.JPoint);
  EXPECT_FLOAT_EQ(stage->GetFrd().Points[1].IPoint, moved.IPoint);
  EXPECT_EQ(stage->GetFrd().Points[1].Isoline, moved.Isoline);
  EXPECT_FLOAT_EQ(stage->GetFrd().Measures[1].AmplST, measured.AmplST);
  EXPECT_FLOAT_EQ(stage->GetFrd().Measures[1].AmplJ, measured.AmplJ);
}

TEST_F(TExamModelStoreTest, ConclusionAndLockAreStoredThePressuresOfARecordingAreNot) {
  const int32_t id = StoreStress();
  {
    auto m = Open(id);
    m->SetCurrentPressure(165, 95);
    EXPECT_EQ(m->GetExam()->PressureA, 165);
    EXPECT_EQ(m->GetExam()->PressureB, 95);
    m->SetConclusion({"ЗАКЛЮЧЕНИЕ=Проба отрицательная", "ТОЛЕРАНТНОСТЬ=высокая"});
    m->SetLocked(true);
    m->Save();
  }
  const std::unique_ptr<TEntityExam> exam = TExamDM::Load(id);
  ASSERT_TRUE(exam);
  EXPECT_TRUE(exam->Locked);
  EXPECT_EQ(exam->Conclusion,
            (std::vector<std::string>{"ЗАКЛЮЧЕНИЕ=Проба отрицательная", "ТОЛЕРАНТНОСТЬ=высокая"}));
  EXPECT_EQ(exam->PressureA, 0) << "the patient card's pressure stays";
  TExamModel empty;
  EXPECT_THROW(empty.SetLocked(true), EAssertionFailed);
}

TEST_F(TExamModelStoreTest, StageListIsWholeOrEmptyAfterAFailure) {
  const int32_t id = StoreStress();
  auto m = Open(id);
  // A damaged heart-rate record under the 50 W stage: the second of three snapshots fails.
  const int32_t damaged = m->GetEcgData().GetItem(7).Id;
  const std::string version2("\x02\x00\x00\x00", 4);
  TBaseDSetDM::SaveBlobSimple<TEcgDataDM>(damaged, "CHSS_BLOB", version2);
  EXPECT_THROW(m->SureReportPhotosLoaded(), std::exception);
  EXPECT_TRUE(m->GetReportPhotos().IsEmpty()) << "no half list left behind";
  TBaseDSetDM::SaveBlobSimple<TEcgDataDM>(damaged, "CHSS_BLOB", "");
  m->SureReportPhotosLoaded();
  EXPECT_EQ(m->GetReportPhotos().Count(), 3);
}

}  // namespace
}  // namespace kv
