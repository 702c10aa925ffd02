// ECG records on a real database: storing and updating a record, the light list of an examination
// with previews made for old records, and the analysis blobs of a record.
#include <gtest/gtest.h>

#include <sstream>

#include "db_testing.h"
#include "dmEcgData.h"
#include "kv_smintmatrix.h"
#include "kv_zlib.h"
#include "uStreamHelper.h"

namespace kv {
namespace {

constexpr double kMs = 1.0 / kMSecsPerDay;

std::string MatrixBytes(const TSmintM& m) {
  std::ostringstream out(std::ios::binary);
  TSmintMatrix::ToStream(m, out);
  return out.str();
}

TSmintM MatrixOf(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  return TSmintMatrix::FromStream(in);
}

// 12 leads of n samples, the computed ones consistent with the recorded ones.
TSmintM Ecg12(int n, int seed) {
  TSmintM m(12, TSmintV(static_cast<size_t>(n)));
  for (int lead : kRecordedLeads12)
    for (int i = 0; i < n; ++i)
      m[static_cast<size_t>(lead)][static_cast<size_t>(i)] =
          static_cast<int16_t>((i * (lead + 3) + seed) % 400 - 200);
  CalculateExtChannels(m);
  return m;
}

// One examination to hang the records on.
class TEcgDataDMTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
    Db().ExecSQL("insert into EXAMEN (ID, REF_DOCTOR, REF_PACIENT) values (1, 1, 1)");
    Db().ExecSQL("insert into EXAMEN (ID, REF_DOCTOR, REF_PACIENT) values (2, 1, 1)");
  }
  TFbTransaction& Tr() { return Db().GetFIBDatabase().DefaultTransaction(); }
  // An old record: stored samples, no preview.
  void OldRow(int id, const TSmintM& ecg12, TDateTime end, int examId = 1) {
    Db().ExecSQL(
        "insert into ECG_DATA (ID, END_TIME, POWER, ECG_BLOB, REF_EXAMEN) values (?, ?, 50, ?, ?)",
        {id, end, TBlobData{ZCompress(MatrixBytes(TSmintMatrix::Convert12ChannelsTo8(ecg12)), 3)}, examId});
  }
  void SetBlob(const std::string& column, int id, const std::string& bytes) {
    Db().ExecSQL("update ECG_DATA set " + column + " = ? where ID = ?", {TBlobData{ZCompress(bytes, 3)}, id});
  }
  TSmintM StoredPreview(int id) {
    return MatrixOf(ZInflate(Query("select ECG_PREVIEW from ECG_DATA where ID = ?", {id})[0].AsBytes()));
  }

  const TDateTime kEnd = EncodeDate(2024, 5, 6) + EncodeTime(10, 0, 0, 0);
};

TEST_F(TEcgDataDMTest, AddOrUpdateInsertsThenUpdatesPowerAndPressureOnly) {
  const TSmintM ecg = Ecg12(1000, 1);
  TSmintM preview(12);
  preview[1] = ecg[1];
  TEntityEcgData e(-1, ecg, preview, kEnd, 0, 80, 130, 75, 1);
  const int32_t id = TEcgDataDM::AddOrUpdate(e);
  EXPECT_EQ(id, 1);
  Tr().Rollback();  // committed by AddOrUpdate
  EXPECT_EQ(Query("select POWER, PRESSURE_A, PRESSURE_B, REF_EXAMEN from ECG_DATA"),
            (TDbValues{75, 130, 80, 1}));
  EXPECT_EQ(MatrixOf(ZInflate(Query("select ECG_BLOB from ECG_DATA")[0].AsBytes())).size(), 8u);
  EXPECT_EQ(StoredPreview(id), e.Preview);  // as the entity holds it
  TSmintM loaded;
  ASSERT_TRUE(TEcgDataDM::Load(id, loaded));
  EXPECT_EQ(loaded, ecg);

  TEntityEcgData again(id, Ecg12(500, 7), TSmintM(12, TSmintV(3, 1)), kEnd + 1, 0, 70, 110, 100, 2);
  EXPECT_EQ(TEcgDataDM::AddOrUpdate(again), id);
  EXPECT_EQ(Query("select count(*) from ECG_DATA"), TDbValues{1});
  EXPECT_EQ(Query("select POWER, PRESSURE_A, PRESSURE_B, REF_EXAMEN from ECG_DATA"),
            (TDbValues{100, 110, 70, 2}));
  const TDbValues times = Query("select BEG_TIME, END_TIME from ECG_DATA");
  EXPECT_NEAR(times[0].AsDouble(), kEnd - 2000 * kMs, 0.5 * kMs);
  EXPECT_NEAR(times[1].AsDouble(), kEnd, 0.5 * kMs);
  ASSERT_TRUE(TEcgDataDM::Load(id, loaded));
  EXPECT_EQ(loaded, ecg);
  EXPECT_EQ(StoredPreview(id), e.Preview);

  EXPECT_FALSE(TEcgDataDM::Load(99, loaded));
  // Without samples or preview the blobs stay NULL.
  TEntityEcgData bare(-1, {}, {}, kEnd, kEnd - 0.1, 0, 0, 0, 1);
  const int32_t bareId = TEcgDataDM::AddOrUpdate(bare);
  EXPECT_EQ(Query("select ECG_BLOB, ECG_PREVIEW from ECG_DATA where ID = ?", {bareId}),
            (TDbValues{nullptr, nullptr}));
}

// A save whose commit reached the server but whose answer did not is tried again with the same
// entity: the record is found and not stored a second time. An insert that did not reach the
// server is stored under the ID the entity was given.
TEST_F(TEcgDataDMTest, ASaveTriedAgainAfterALostAnswerStoresTheRecordOnce) {
  TEntityEcgData e(-1, Ecg12(600, 4), {}, kEnd, 0, 80, 130, 75, 1);
  TEcgDataDM::AddOrUpdate(e);  // its answer "lost": the entity is all the caller has
  EXPECT_EQ(TEcgDataDM::AddOrUpdate(e), e.Id);
  EXPECT_EQ(Query("select count(*) from ECG_DATA"), TDbValues{1});
  EXPECT_EQ(Query("select ID from ECG_DATA"), TDbValues{e.Id});

  TEntityEcgData f(-1, Ecg12(600, 5), {}, kEnd, 0, 80, 130, 90, 1);
  Db().ExecSQL("create exception NO_INSERT 'no insert'");
  Db().ExecSQL("create trigger ECG_DATA_NO_INSERT for ECG_DATA before insert as begin exception NO_INSERT; end");
  Tr().Commit();
  EXPECT_THROW(TEcgDataDM::AddOrUpdate(f), EKvDatabase);
  Tr().Rollback();
  const int32_t given = f.Id;
  EXPECT_GT(given, e.Id) << "the ID is taken before the insert";
  Db().ExecSQL("drop trigger ECG_DATA_NO_INSERT");
  Tr().Commit();
  EXPECT_EQ(TEcgDataDM::AddOrUpdate(f), given);
  EXPECT_EQ(Query("select POWER from ECG_DATA order by ID"), (TDbValues{75, 90}));
}

TEST_F(TEcgDataDMTest, LightListGetsPreviewsForOldRecords) {
  const TSmintM a = Ecg12(700, 2), b = Ecg12(300, 5);
  OldRow(1, a, kEnd);
  OldRow(2, b, kEnd + 600 * kMs);
  // A record that has its preview keeps it.
  TSmintM preview(12);
  preview[1] = Ecg12(100, 3)[1];
  Db().ExecSQL("insert into ECG_DATA (ID, END_TIME, ECG_PREVIEW, REF_EXAMEN) values (3, ?, ?, 1)",
               {kEnd + 800 * kMs, TBlobData{ZCompress(MatrixBytes(preview), 3)}});
  TEntityEcgDataCollection c;
  c.Add(std::make_unique<TEntityEcgData>());

  ASSERT_TRUE(TEcgDataDM::LoadExamLightEcgs(1, c));
  ASSERT_EQ(c.Count(), 3);
  // Old records: lead II kept unfiltered in the database.
  for (int id : {1, 2}) {
    const TSmintM p = StoredPreview(id);
    const TSmintM& ecg = id == 1 ? a : b;
    ASSERT_EQ(p.size(), 12u) << id;
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(p[i], i == 1 ? ecg[1] : TSmintV()) << id << ' ' << i;
  }
  EXPECT_EQ(StoredPreview(3), preview);
  EXPECT_EQ((std::vector<int>{c.GetItem(0).SampleCount, c.GetItem(1).SampleCount, c.GetItem(2).SampleCount}),
            (std::vector<int>{700, 300, 100}));
  EXPECT_TRUE(c.GetItem(0).Ecg.empty());
  EXPECT_EQ(c.GetItem(0).PreviewChannel, 1);
  EXPECT_NEAR(c.GetItem(1).BegTime, kEnd, 0.5 * kMs);
  EXPECT_NEAR(c.GetItem(2).BegTime, kEnd + 600 * kMs, 0.5 * kMs);
  EXPECT_EQ(c.GetDataLength(), 1100);
  EXPECT_EQ(c.GetItem(1).Power, 50);

  EXPECT_FALSE(TEcgDataDM::LoadExamLightEcgs(2, c));
  EXPECT_EQ(c.Count(), 0);
}

TEST_F(TEcgDataDMTest, PreviewCreationCommitsWhatItPostedAndRaises) {
  // Two good old records, then one without samples that cannot get a preview; an examination each.
  for (const bool activeBefore : {false, true}) {
    const int exam = activeBefore ? 2 : 1, first = activeBefore ? 4 : 1;
    OldRow(first, Ecg12(200, 1), kEnd, exam);
    OldRow(first + 1, Ecg12(200, 2), kEnd, exam);
    Db().ExecSQL("insert into ECG_DATA (ID, REF_EXAMEN) values (?, ?)", {first + 2, exam});
    if (activeBefore)
      Tr().SureStarted();
    else
      Tr().Commit();
    TEcgDataDM dm;
    EXPECT_THROW(dm.SurePreviewCreated(exam), EAssertionFailed);
    EXPECT_EQ(Tr().InTransaction(), activeBefore);
    Tr().Rollback();
    EXPECT_EQ(
        Query("select cast(ID as integer) from ECG_DATA where ECG_PREVIEW is not null and REF_EXAMEN = ? "
              "order by ID",
              {exam}),
        (TDbValues{first, first + 1}))
        << activeBefore;
  }
  // Nothing to do for an examination whose records all have previews.
  Db().ExecSQL("delete from ECG_DATA where ID = 3");
  TEcgDataDM dm;
  EXPECT_NO_THROW(dm.SurePreviewCreated(1));
}

TEST_F(TEcgDataDMTest, RecognitionRecordOnlyOfItsExactSize) {
  OldRow(1, Ecg12(10, 1), kEnd);
  TFRD frd;
  frd.ChSS = 71;
  frd.Alpha = -30;
  frd.SPS = 1.5f;
  frd.Measures[4].AmplR = -0.25f;
  EXPECT_FALSE(TEcgDataDM::Load(1, frd));  // NULL
  EXPECT_FALSE(TEcgDataDM::Load(5, frd));  // no row
  TEcgDataDM::Update(1, frd);
  TEcgDataDM::Update(5, frd);  // nothing
  TFRD back;
  ASSERT_TRUE(TEcgDataDM::Load(1, back));
  std::ostringstream a(std::ios::binary), b(std::ios::binary);
  TStreamHelper::ToStream(frd, a);
  TStreamHelper::ToStream(back, b);
  EXPECT_EQ(a.str(), b.str());
  Tr().Rollback();  // no commit of its own
  EXPECT_FALSE(TEcgDataDM::Load(1, back));

  for (size_t size : {size_t{0}, size_t{2335}, size_t{2337}, size_t{4672}}) {
    SetBlob("RECOGN_DATA", 1, std::string(size, '\x01'));
    TFRD untouched;
    EXPECT_FALSE(TEcgDataDM::Load(1, untouched)) << size;
    EXPECT_EQ(untouched.ChSS, 0);
  }
  SetBlob("RECOGN_DATA", 1, a.str());
  EXPECT_TRUE(TEcgDataDM::Load(1, back));
}

TEST_F(TEcgDataDMTest, HeartRateRecordRoundTripAndDamage) {
  OldRow(1, Ecg12(10, 1), kEnd);
  TChSSRec rec;
  EXPECT_FALSE(TEcgDataDM::Load(1, rec));
  EXPECT_FALSE(TEcgDataDM::Load(9, rec));
  rec.Count = 3;
  rec.RPos = {100, 450, 800};
  rec.RAmpl = {-900, -950, -880};
  rec.AveragedPos = {450};
  rec.ChSS = 86, rec.ChSSMin = 80, rec.ChSSMax = 90, rec.StartPos = 2500, rec.EndPos = 4999, rec.Valid = true;
  TEcgDataDM::Update(1, rec);
  TChSSRec back;
  ASSERT_TRUE(TEcgDataDM::Load(1, back));
  EXPECT_EQ(back.RPos, rec.RPos);
  EXPECT_EQ(back.RAmpl, rec.RAmpl);
  EXPECT_TRUE(back.ComplexPos.empty());
  EXPECT_EQ(back.AveragedPos, rec.AveragedPos);
  EXPECT_EQ((std::vector<int>{back.Count, back.ChSS, back.ChSSMin, back.ChSSMax, back.StartPos, back.EndPos}),
            (std::vector<int>{3, 86, 80, 90, 2500, 4999}));
  EXPECT_TRUE(back.Valid);
  Tr().Rollback();  // no commit of its own
  EXPECT_FALSE(TEcgDataDM::Load(1, back));

  std::ostringstream good(std::ios::binary);
  TStreamHelper::ToStream(rec, good);
  std::string badVersion = good.str();
  badVersion[0] = 2;
  SetBlob("CHSS_BLOB", 1, badVersion);
  TChSSRec r;
  try {
    TEcgDataDM::Load(1, r);
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Ошибка чтения информации о ЧСС из потока, версия 2 не поддерживается");
  }
  SetBlob("CHSS_BLOB", 1, good.str().substr(0, 20));
  EXPECT_THROW(TEcgDataDM::Load(1, r), EBuffTooSmall);
}

}  // namespace
}  // namespace kv
