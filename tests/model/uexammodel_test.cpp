// The examination model on real embedded databases: examinations stored as a live run stores them
// (records of 2500 samples) from the shared recordings.
#include <gtest/gtest.h>

#include <cmath>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "uExamModel.h"
#include "uFilters.h"

namespace kv {
namespace {

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
constexpr double kSec = 1000.0 / kMSecsPerDay;

class TExamModelTest : public testing::TDbTest {
 protected:
  // The LUDB recording repeated to n samples, stored as one examination.
  int32_t StoreTiled(size_t n, uint8_t etype, const std::function<testing::TPieceOpts(int)>& opts) {
    FRec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), n);
    const int32_t id = testing::AddExam(etype);
    testing::AddRecording(id, FRec, kStart, opts);
    return id;
  }
  std::unique_ptr<TExamModel> Open(int32_t id) {
    auto m = std::make_unique<TExamModel>();
    m->SetIsLive(false);
    m->Init(id);
    return m;
  }
  TSmintM FRec;
};

TEST_F(TExamModelTest, PositionsRunAcrossRecordsAndSamplesComeBackFromTheirRecord) {
  const int32_t id = StoreTiled(7000, 0, [](int) { return testing::TPieceOpts{}; });
  auto m = Open(id);
  ASSERT_EQ(m->GetEcgData().Count(), 3);
  EXPECT_EQ(m->GetDataLength(), 7000);
  m->SureEcgLoaded(0, 6999);
  for (int32_t pos : {0, 2499, 2500, 4999, 5000, 6999}) {
    EXPECT_EQ(m->RecordOf(pos), pos / 2500);
    for (int lead : kRecordedLeads12) EXPECT_EQ(m->GetEcg(lead, pos), FRec[lead][pos]) << lead << " " << pos;
    // A continuous recording: every position 2 ms after the one before, across records too.
    if (pos > 0) {
      EXPECT_NEAR((m->PosToAbsTime(pos) - m->PosToAbsTime(pos - 1)) / kSec, 0.002, 1e-6);
    }
  }
  EXPECT_EQ(m->GetEcg(leadII, 2500), static_cast<int16_t>(FRec[leadI][2500] + FRec[leadIII][2500]));
  EXPECT_THROW(m->GetEcg(0, 7000), EAssertionFailed);
  EXPECT_THROW(m->GetPreviewEcg(-1), EAssertionFailed);
  EXPECT_THROW(m->GetPower(7000), EAssertionFailed);
  // A single-record resting examination has no workload anchors and no power curve.
  EXPECT_EQ(m->GetFirstWorkloadIdx(), 0);
  auto one = Open(StoreTiled(2000, 0, [](int) { return testing::TPieceOpts{0, 130, 85}; }));
  EXPECT_EQ(one->GetFirstWorkloadIdx(), -1);
  EXPECT_EQ(one->GetFirstWorkloadPos(), -1);
  TPowerPointV power;
  one->BuildPowerV(power);
  EXPECT_TRUE(power.empty());
  EXPECT_EQ(one->GetPressure(1999), 85 * 65536 + 130);
  IPhoto p = one->CreatePhoto(-7500, 7500);
  EXPECT_EQ(p->GetEcgPosition(), 0);
}

// The rhythm pass reads whole windows of stored samples without the filtered view: the same
// samples as GetEcg, across the joins of records.
TEST_F(TExamModelTest, RawSamplesReadInRunsAsGetEcgReadsThem) {
  const int32_t id = StoreTiled(7000, 0, [](int) { return testing::TPieceOpts{}; });
  auto raw = Open(id);
  raw->SureRawEcgLoaded(2000, 5200);
  EXPECT_TRUE(raw->GetEcgData().GetItem(0).Ecg.size() > 0);
  EXPECT_TRUE(raw->GetEcgData().GetItem(0).FilteredEcg.empty());
  auto all = Open(id);
  all->SureEcgLoaded(0, 6999);
  TSmintV out;
  for (int lead : {static_cast<int>(leadI), static_cast<int>(leadII), static_cast<int>(leadV6)}) {
    raw->ReadEcg(lead, 2400, 5100, out);
    ASSERT_EQ(out.size(), 2701u);
    for (int32_t pos = 2400; pos <= 5100; ++pos)
      ASSERT_EQ(out[static_cast<size_t>(pos - 2400)], all->GetEcg(lead, pos)) << lead << " " << pos;
  }
  EXPECT_THROW(raw->ReadEcg(leadI, 6990, 7000, out), EAssertionFailed);
}

TEST_F(TExamModelTest, FilteredRecordsLoadedPieceByPieceJoinWithoutSeams) {
  const int32_t id = StoreTiled(12500, 0, [](int) { return testing::TPieceOpts{}; });
  auto m = Open(id);
  // Middle record first, then its neighbours one by one: each filtered once with its context.
  for (int32_t pos : {5000, 2500, 7500, 0, 10000}) m->SureEcgLoaded(pos, pos + 10);
  TFilterOpts opts;
  FConfig->PrepareFilterOpts(opts);
  for (int lead : {int(leadI), int(leadV2), int(leadV5)}) {
    TSmintV whole = FRec[lead];
    TransrormationOfArr(whole, opts);
    TSmintV alone(FRec[lead].begin() + 5000, FRec[lead].begin() + 7500);
    TransrormationOfArr(alone, opts);
    for (int32_t boundary : {2500, 5000, 7500, 10000}) {
      int worst = 0;
      for (int32_t p = boundary - 50; p < boundary + 50; ++p)
        worst = std::max(worst, std::abs(m->GetFilteredEcg(lead, p) - whole[p]));
      EXPECT_LE(worst, 12) << "lead " << lead << " at " << boundary;
    }
    // Filtered without neighbours the record would bend at its edges.
    int edge = 0;
    for (int32_t p = 5000; p < 5020; ++p) edge = std::max(edge, std::abs(alone[p - 5000] - whole[p]));
    int model = 0;
    for (int32_t p = 5000; p < 5020; ++p) model = std::max(model, std::abs(m->GetFilteredEcg(lead, p) - whole[p]));
    EXPECT_LT(model, edge) << "lead " << lead;
  }
}

TEST_F(TExamModelTest, StressExaminationGetsOneSnapshotPerStageAndPerMinuteOfRecovery) {
  // 5-s records: rest 2 min, 50 W 2 min, 100 W 1 min, recovery 3 min 10 s (the last 10 s too short).
  auto power = [](int i) { return i < 24 ? 0 : i < 48 ? 50 : i < 60 ? 100 : 0; };
  const int32_t id = StoreTiled(98 * 2500, 1, [&](int i) { return testing::TPieceOpts{power(i), 120 + power(i) / 5, 80}; });
  auto m = Open(id);
  EXPECT_EQ(m->GetFirstWorkloadIdx(), 24);
  EXPECT_EQ(m->GetFirstWorkloadPos(), 60000);
  EXPECT_NEAR((m->GetLoadStartTime() - kStart) / kSec, 120.0, 1e-3);
  m->SureReportPhotosLoaded();
  const TPhotoList& photos = m->GetReportPhotos();
  ASSERT_EQ(photos.Count(), 6);
  const int32_t ends[] = {60000, 120000, 150000, 180000, 210000, 240000};
  const int32_t powers[] = {0, 50, 100, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const IPhoto& p = photos[i];
    EXPECT_EQ(p->GetEcgPosition(), ends[i] - (i == 0 ? 7500 : 5000)) << i;  // the rest: the 15 s before the load
    EXPECT_EQ(p->GetPower(), powers[i]) << i;
    EXPECT_EQ(p->GetPressureA(), 120 + powers[i] / 5) << i;
    EXPECT_TRUE(p->IsCalculated()) << i;
    EXPECT_NEAR(p->GetFrdChSS(), 45, 6) << i;  // the recording's rate
    EXPECT_NEAR(p->GetSaveTime() / kSec, (ends[i] - 60000) * 0.002 - 0.002, 1e-3) << i;
  }
  m->SureReportPhotosLoaded();  // built once
  EXPECT_EQ(photos.Count(), 6);
  IPhoto init = m->GetInitPhoto();
  EXPECT_EQ(init->GetEcgPosition(), 52500);
  EXPECT_EQ(init->GetDataLength(), 7500);
  TPowerPointV curve;
  m->BuildPowerV(curve);
  ASSERT_EQ(curve.size(), 196u);
  EXPECT_NEAR(curve.front().Time / kSec, -120.0, 1e-3);
  EXPECT_EQ(curve[48].Power, 50);
  EXPECT_NEAR(curve[48].Time / kSec, 0.0, 1e-3);
  TArterialPressurePointV bp;
  m->BuildArterialPressureV(bp);
  EXPECT_EQ(bp.size(), 4u);  // 130/80 at the start, then each change of the pressure
}

}  // namespace
}  // namespace kv
