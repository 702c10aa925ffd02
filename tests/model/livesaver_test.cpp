// Storing a live recording: records placed end to end with the pressures and power valid when each
// was saved, the trend after each, and a stop that keeps every sample recorded.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "BackgrDbWriter.h"
#include "exam_building.h"
#include "recording_testing.h"
#include "uBaseEcgStorage.h"
#include "uLiveSaver.h"

namespace kv {
namespace {

class LiveSaverTest : public testing::TDbTest {
 protected:
  struct TRow {
    TDateTime Beg, End;
    int32_t Power, A, B, Samples;
  };
  std::vector<TRow> Rows(int32_t examId) {
    const TDbValues v = Query("select BEG_TIME, END_TIME, POWER, PRESSURE_A, PRESSURE_B, ID from ECG_DATA where REF_EXAMEN=? order by BEG_TIME", {examId});
    std::vector<TRow> rows;
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
      TSmintM ecg;
      EXPECT_TRUE(TEcgDataDM::Load(v[i + 5].AsInteger(), ecg));
      rows.push_back({v[i].AsDouble(), v[i + 1].AsDouble(), v[i + 2].AsInteger(), v[i + 3].AsInteger(),
                      v[i + 4].AsInteger(), ecg.empty() ? 0 : static_cast<int32_t>(ecg[0].size())});
    }
    return rows;
  }
  static TSmintM Piece(int n) { return TSmintM(kLeadCount12, TSmintV(static_cast<size_t>(n), 10)); }
};

TEST_F(LiveSaverTest, RecordsJoinEndToEndWithThePressureAndPowerOfTheirSave) {
  const int32_t exam = testing::AddExam(1);
  const TDateTime t0 = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0);
  TDateTime clock = t0;
  TLiveSaver saver(exam, [&] { return clock; });
  int32_t power = 0;
  saver.SetPowerSource([&] { return power; });
  saver.OnPiece(Piece(2500));
  clock += 1.0;  // the wall clock does not move the records: they follow each other
  saver.SetPressure(140, 85);
  power = 75;
  saver.AddTrendPoint(96, 12);
  saver.OnPiece(Piece(2500));
  saver.OnPiece(Piece(1300));
  saver.OnPiece(TSmintM{});  // nothing to store

  const std::vector<TRow> rows = Rows(exam);
  ASSERT_EQ(rows.size(), 3u);
  const double ms = 1.0 / kMSecsPerDay;
  EXPECT_NEAR(rows[0].End, t0, ms);
  EXPECT_NEAR(rows[0].End - rows[0].Beg, 5000 * ms, ms);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_NEAR(rows[i].Beg, rows[i - 1].End, ms) << i;
  EXPECT_NEAR(rows[2].End - rows[2].Beg, 2600 * ms, ms);
  EXPECT_EQ(rows[0].Power, 0);
  EXPECT_EQ(rows[0].A, 0);
  EXPECT_EQ(rows[1].Power, 75);
  EXPECT_EQ(rows[1].A, 140);
  EXPECT_EQ(rows[1].B, 85);
  EXPECT_EQ(rows[2].Samples, 1300);
  EXPECT_EQ(saver.SavedSamples(), 6300);
  TEntityExam stored;
  TExamDM dm;
  ASSERT_TRUE(dm.InitByID(exam));
  EXPECT_FALSE(dm.DS().Value("CHSS_TREND").IsNull());
}

// Everything fed before STOP is stored, however far the saving lagged behind.
TEST_F(LiveSaverTest, StopStoresEveryRecordedSample) {
  const int32_t exam = testing::AddExam(0);
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  TLiveSaver saver(exam);
  TBackgrDbWrited::SureOpened();  // as in the live window: the records go through the writer
  TBaseEcgStorage storage;
  storage.SetEcgNature(TEcgNature::Twelve());
  storage.AssignOnSaveCallback(&TLiveSaver::OnPieceCallback, &saver);
  storage.StartEcgCollecting();
  constexpr int kFed = 18 * 500 + 40;  // several pieces and a tail
  TSmintM block(kLeadCount12, TSmintV(TBaseEcgStorage::kBlockSamples));
  for (int at = 0; at < kFed; at += TBaseEcgStorage::kBlockSamples) {
    for (size_t l = 0; l < block.size(); ++l)
      for (int i = 0; i < TBaseEcgStorage::kBlockSamples; ++i) block[l][static_cast<size_t>(i)] = testing::Sample(at + i, l);
    storage.AddPacket(block);
  }
  StopLiveRecording(nullptr, storage, nullptr);
  EXPECT_EQ(saver.SavedSamples(), kFed);
  const std::vector<TRow> rows = Rows(exam);
  int64_t stored = 0;
  for (const TRow& r : rows) stored += r.Samples;
  EXPECT_EQ(stored, kFed);
  const TDbValues ids = Query("select ID from ECG_DATA where REF_EXAMEN=? order by BEG_TIME", {exam});
  std::vector<int32_t> order;
  for (const TDbValue& v : ids) order.push_back(v.AsInteger());
  EXPECT_EQ(testing::CheckStream(order), kFed);
}

}  // namespace
}  // namespace kv
