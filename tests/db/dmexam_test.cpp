// Examinations on a real database: the lists, loading and storing the entity, deletion with its
// question and cascades, the heart-rate trend and the rhythm disturbances.
#include <gtest/gtest.h>

#include <sstream>

#include "db_testing.h"
#include "dmExam.h"
#include "kv_zlib.h"
#include "uStreamHelper.h"

namespace kv {
namespace {

// A patient with one doctor; examinations get ECG records through EcgRow.
class TExamDMTest : public testing::TDbTest {
 protected:
  // Patient 1 gets a creation time, the female flag 1 and a birth date stored as text. Doctor 100
  // is the one that ExamRow links every examination to.
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL(
        "insert into PACIENT (ID, DATE_CREATE, IS_FEMAIL, PACIENT_NAME, DATE_BIRDTH) values (1, ?, 1, ?, ?)",
        {kPacientCreated, "Иванова Анна", "01.02.1960"});
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (100, 'Петров')");
  }
  // Inserts an examination of patient 1 by doctor 100 with the given creation time and type; type
  // 0 is the default.
  void ExamRow(int id, TDateTime created, int etype = 0) {
    Db().ExecSQL(
        "insert into EXAMEN (ID, DATE_CREATE, ETYPE, REF_DOCTOR, REF_PACIENT) values (?, ?, ?, 100, 1)",
        {id, created, etype});
  }
  // A bare ECG record with no samples is enough for the lists and for the cascade checks.
  void EcgRow(int id, int examId) {
    Db().ExecSQL("insert into ECG_DATA (ID, REF_EXAMEN) values (?, ?)", {id, examId});
  }
  int Count(const std::string& table) {
    return static_cast<int>(Query("select count(*) from " + table)[0].AsInteger());
  }
  // Walks the dataset from First to Eof and collects the IDs in the dataset's own order, leaving
  // the cursor at Eof.
  std::vector<int> Ids(TExamDM& dm) {
    std::vector<int> ids;
    for (dm.DS().First(); !dm.DS().Eof(); dm.DS().Next()) ids.push_back(dm.DS().Value("ID").AsInteger());
    return ids;
  }
  // Tests roll this transaction back so that only what the code under test committed remains
  // visible.
  TFbTransaction& Tr() { return Db().GetFIBDatabase().DefaultTransaction(); }

  const TDateTime kPacientCreated = EncodeDate(2020, 1, 2) + EncodeTime(8, 0, 0, 0);
  const TDateTime kDay = EncodeDate(2024, 5, 6);
};

// Every field gets a non-default value so that Load can be checked one field at a time. The
// comment holds quotes, and the conclusion holds an empty value and a quoted one.
TEntityExam FullExam() {
  TEntityExam e;
  e.DateCreate = EncodeDate(2024, 5, 6) + EncodeTime(9, 30, 0, 0);
  e.PacientId = 1;
  e.NehbMode = true;
  e.DoctorName = "Сидоров С.С.";
  e.Height = 170, e.Weight = 65, e.PressureA = 120, e.PressureB = 80, e.SubMaxChSS = 150;
  e.Address = "ул. Ленина, 1";
  e.Diagnose = "ИБС";
  e.Comment = "без \"жалоб\"";
  e.IsSecond = true, e.IsUrgent = false, e.Locked = true;
  e.EType = 1;
  e.Conclusion = {"Заключение=ритм синусовый, правильный", "Пусто=", "Проба=\"отрицательная\""};
  return e;
}

TEST_F(TExamDMTest, AppendNewExamThenLoadGivesEveryField) {
  const TEntityExam e = FullExam();
  const int32_t id = TExamDM::AppendNewExam(e);
  EXPECT_EQ(id, 1);
  // The second append finds the doctor by name instead of adding it again, as the count of 1 below
  // shows.
  EXPECT_EQ(TExamDM::AppendNewExam(e), 2);  // the same doctor again
  EXPECT_EQ(Query("select count(*) from DOCTOR where NAME = ?", {e.DoctorName}), TDbValues{1});
  // A new examination starts with BENCH_NUM 0 and with no trend or rhythm blobs.
  EXPECT_EQ(Query("select BENCH_NUM, CHSS_TREND, ST_TREND, UNRHYTHMS from EXAMEN where ID = ?", {id}),
            (TDbValues{0, nullptr, nullptr, nullptr}));

  const std::unique_ptr<TEntityExam> l = TExamDM::Load(id);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Id, id);
  EXPECT_DOUBLE_EQ(l->DateCreate, e.DateCreate);
  // The patient's creation time, name, birth date and sex come from the PACIENT row, not from the
  // entity that was appended.
  EXPECT_DOUBLE_EQ(l->PacientDateCreate, kPacientCreated);
  EXPECT_EQ(l->PacientId, 1);
  EXPECT_EQ(l->PacientName, "Иванова Анна");
  EXPECT_EQ(l->DateBirdth, "01.02.1960");
  EXPECT_TRUE(l->IsFemail);
  EXPECT_TRUE(l->NehbMode);
  EXPECT_EQ(l->DoctorName, e.DoctorName);
  EXPECT_EQ((std::vector<int>{l->Height, l->Weight, l->PressureA, l->PressureB, l->SubMaxChSS}),
            (std::vector<int>{170, 65, 120, 80, 150}));
  EXPECT_EQ((std::vector<std::string>{l->Address, l->Diagnose, l->Comment}),
            (std::vector<std::string>{e.Address, e.Diagnose, e.Comment}));
  EXPECT_EQ((std::vector<bool>{l->IsSecond, l->IsUrgent, l->Locked}), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(l->EType, 1);
  EXPECT_EQ(l->Conclusion, e.Conclusion);
  // The empty "Пусто=" line is dropped, and the quotes around the last value are kept.
  EXPECT_EQ(l->GetHumanLikeConclusion(), "ритм синусовый, правильный\r\n\"отрицательная\"");

  EXPECT_EQ(TExamDM::Load(99), nullptr);
}

// Flags are read as true only for the value 1: 2, -1 and NULL all load as false.
TEST_F(TExamDMTest, LoadReadsFlagsAsTrueOnlyForOne) {
  Db().ExecSQL("update PACIENT set IS_FEMAIL = 2");
  Db().ExecSQL(
      "insert into EXAMEN (ID, LOCKED, IS_SECOND, IS_URGENT, NEHB_MODE, REF_DOCTOR, REF_PACIENT) "
      "values (3, 1, -1, 2, null, 100, 1)");
  const auto e = TExamDM::Load(3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ((std::vector<bool>{e->IsFemail, e->Locked, e->IsSecond, e->IsUrgent, e->NehbMode}),
            (std::vector<bool>{false, true, false, false, false}));
  EXPECT_TRUE(e->Conclusion.empty());  // CONCLUSION is NULL
}

// Update writes the measurements, the texts, the three flags and the conclusion. NEHB_MODE stays
// true although the entity carries false, and the creation time, type, doctor and patient columns
// are left unchanged.
TEST_F(TExamDMTest, UpdateAndUpdateLightWriteTheirOwnFields) {
  const int32_t id = TExamDM::AppendNewExam(FullExam());
  const TDbValues before = Query("select DATE_CREATE, ETYPE, REF_DOCTOR, REF_PACIENT from EXAMEN");

  TEntityExam e = FullExam();
  e.Id = id;
  e.Height = 180, e.Weight = 90, e.PressureA = 140, e.PressureB = 90, e.SubMaxChSS = 160;
  e.Address = "другой", e.Diagnose = "здоров", e.Comment = "";
  e.IsSecond = false, e.IsUrgent = true, e.Locked = false;
  e.NehbMode = false, e.EType = 0, e.DoctorName = "Никто", e.DateCreate = 1;
  e.Conclusion = {"Итог=норма"};
  TExamDM::Update(e);
  auto l = TExamDM::Load(id);
  EXPECT_EQ((std::vector<int>{l->Height, l->Weight, l->PressureA, l->PressureB, l->SubMaxChSS}),
            (std::vector<int>{180, 90, 140, 90, 160}));
  EXPECT_EQ((std::vector<std::string>{l->Address, l->Diagnose, l->Comment}),
            (std::vector<std::string>{"другой", "здоров", ""}));
  EXPECT_EQ((std::vector<bool>{l->IsSecond, l->IsUrgent, l->Locked, l->NehbMode}),
            (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(l->Conclusion, e.Conclusion);
  EXPECT_EQ(Query("select DATE_CREATE, ETYPE, REF_DOCTOR, REF_PACIENT from EXAMEN"), before);

  // UpdateLight writes only Locked, NehbMode and the conclusion, so Height stays 180 and IsUrgent
  // stays true.
  TEntityExam light(id);
  light.Locked = true;
  light.NehbMode = false;
  light.Height = 1;
  light.Conclusion = {};
  TExamDM::UpdateLight(light);
  l = TExamDM::Load(id);
  EXPECT_EQ((std::vector<bool>{l->Locked, l->NehbMode, l->IsUrgent}), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(l->Height, 180);
  EXPECT_TRUE(l->Conclusion.empty());

  // A row gone: nothing written, nothing raised.
  light.Id = 77;
  // With an ID that has no row, both updates write nothing and raise nothing.
  EXPECT_NO_THROW(TExamDM::Update(light));
  EXPECT_NO_THROW(TExamDM::UpdateLight(light));
  EXPECT_EQ(Count("EXAMEN"), 1);
}

// Examination 3 has no ECG records and is left out of both lists. In these rows the order follows
// DATE_CREATE, earliest first, across patients.
TEST_F(TExamDMTest, ListsShowOnlyExaminationsWithEcgRecords) {
  Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (2, 'Другой')");
  ExamRow(1, kDay + 0.5);
  ExamRow(2, kDay + 0.1);
  ExamRow(3, kDay + 0.2);  // no ECG records
  Db().ExecSQL("insert into EXAMEN (ID, DATE_CREATE, REF_DOCTOR, REF_PACIENT) values (4, ?, 100, 2)", {kDay});
  EcgRow(1, 1);
  EcgRow(2, 2);
  EcgRow(3, 2);
  EcgRow(4, 4);

  TExamDM dm;
  EXPECT_TRUE(dm.InitForPacient(1));
  EXPECT_EQ(Ids(dm), (std::vector<int>{2, 1}));
  EXPECT_TRUE(dm.InitForAll());
  EXPECT_EQ(Ids(dm), (std::vector<int>{4, 2, 1}));
  // InitByID still opens an examination without records, while InitForPacient returns false for a
  // patient who has no examinations.
  EXPECT_TRUE(dm.InitByID(3));
  EXPECT_FALSE(dm.InitForPacient(3));
  // The extended query also brings the doctor's and the patient's names.
  ASSERT_TRUE(dm.InitWithExtDataByID(3));
  EXPECT_EQ(dm.DS().Value("DOCTOR_NAME").AsString(), "Петров");
  EXPECT_EQ(dm.DS().Value("PACIENT_NAME").AsString(), "Иванова Анна");
}

TEST_F(TExamDMTest, AddNewFillsIdDateAndPatient) {
  TExamDM dm;
  dm.InitForPacient(1);
  const TDateTime before = Now();
  // AddNew fills the ID, the current time and the patient. REF_DOCTOR still has to be set before
  // Post can store the row.
  dm.AddNew(1);
  dm.DS().SetValue("REF_DOCTOR", 100);
  dm.DS().Post();
  Tr().CommitRetaining();
  const TDbValues row = Query("select ID, DATE_CREATE, REF_PACIENT from EXAMEN");
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].AsInteger(), 1);
  // One second of slack, 1/86400 of a day, on each side of the call.
  EXPECT_GE(row[1].AsDouble(), before - 1.0 / 86400);
  EXPECT_LE(row[1].AsDouble(), Now() + 1.0 / 86400);
  EXPECT_EQ(row[2].AsInteger(), 1);
}

// Deletion asks a question that names the examination type taken from ETYPE. The time is shown
// without seconds, so 14:07:59 appears as 14:07.
TEST_F(TExamDMTest, DeleteAsksUnlessSilentAndTakesTheRecordsAlong) {
  struct Case {
    int etype;
    bool silent;
    int answer;  // -1: nobody to ask
    bool deleted;
    const char* question;
  };
  const std::vector<Case> cases{
      {0, false, 0, false, "Удалить ЭКГ обследование от\r06.05.2024 14:07 ?"},
      {1, false, 1, true, "Удалить велоэргометрическое обследование от\r06.05.2024 14:07 ?"},
      {0, true, 0, true, ""},
      {1, false, -1, false, ""},  // no consent without anyone to give it
  };
  for (const Case& c : cases) {
    ExamRow(1, kDay + EncodeTime(14, 7, 59, 0), c.etype);
    EcgRow(10, 1);
    EcgRow(11, 1);
    TExamDM dm;
    ASSERT_TRUE(dm.InitByID(1));
    std::string asked;
    TExamDM::TConfirm confirm;
    if (c.answer >= 0)
      confirm = [&](const std::string& q) {
        asked = q;
        return c.answer == 1;
      };
    EXPECT_EQ(dm.Delete(c.silent, confirm), c.deleted);
    EXPECT_EQ(asked, c.question);
    // After the rollback, a deletion and its ECG records stay gone, which shows that Delete
    // commits them itself.
    Tr().Rollback();  // what Delete committed stays
    EXPECT_EQ(Count("EXAMEN"), c.deleted ? 0 : 1) << c.etype << c.silent << c.answer;
    EXPECT_EQ(Count("ECG_DATA"), c.deleted ? 0 : 2);
    // Deleting the examination also takes its ECG records, as the deleted cases show, so IDs 10
    // and 11 are free for the next case.
    Db().ExecSQL("delete from EXAMEN");
  }
  // With nothing open, or with the row already gone, even a silent Delete returns false.
  TExamDM empty;
  EXPECT_FALSE(empty.Delete(true));
  empty.InitByID(1);
  EXPECT_FALSE(empty.Delete(true));
}

TEST_F(TExamDMTest, DeletingThePatientTakesExaminationsAndRecords) {
  ExamRow(1, kDay);
  ExamRow(2, kDay);
  EcgRow(1, 1);
  EcgRow(2, 2);
  Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (2, 'Другой')");
  Db().ExecSQL("insert into EXAMEN (ID, REF_DOCTOR, REF_PACIENT) values (3, 100, 2)");
  EcgRow(3, 3);
  // The cascade runs from PACIENT through EXAMEN to ECG_DATA and touches only patient 1's rows.
  Db().ExecSQL("delete from PACIENT where ID = 1");
  EXPECT_EQ(Query("select cast(ID as integer) from EXAMEN"), TDbValues{3});
  EXPECT_EQ(Query("select cast(ID as integer) from ECG_DATA"), TDbValues{3});
}

TEST_F(TExamDMTest, TrendIsStoredWithoutACommitOfItsOwn) {
  ExamRow(1, kDay);
  // Both a NULL trend and a missing row read back as an empty array.
  EXPECT_TRUE(TExamDM::ReadChSSTrend(1).empty());
  EXPECT_TRUE(TExamDM::ReadChSSTrend(2).empty());
  const TChSSPointArrOld points{CreateChSSPointOld(72, 0), CreateChSSPointOld(180, 600),
                                CreateChSSPointOld(65, -3)};
  TExamDM::Update(TEntityChSSPointArr(1, points));
  TExamDM::Update(TEntityChSSPointArr(2, points));  // no such examination: nothing
  const TChSSPointArrOld back = TExamDM::ReadChSSTrend(1);
  ASSERT_EQ(back.size(), 3u);
  // Only Value is compared for each point.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i].Value, points[i].Value) << i;
  // The trend was never committed, so the rollback empties it again.
  Tr().Rollback();
  EXPECT_TRUE(TExamDM::ReadChSSTrend(1).empty());
}

TEST_F(TExamDMTest, RhythmsAreStoredAndReadBack) {
  ExamRow(1, kDay);
  TRhythmPointV rhythms(1);
  // A NULL blob and a missing row both return false and leave the vector at its size of 1.
  EXPECT_FALSE(TExamDM::LoadRhythms(1, rhythms));  // NULL
  EXPECT_FALSE(TExamDM::LoadRhythms(5, rhythms));  // no row
  EXPECT_EQ(rhythms.size(), 1u);

  TRhythmPointV stored(2);
  stored[0].StartPos = 100, stored[0].EndPos = 900, stored[0].Time = kDay + 0.25;
  stored[1].StartPos = 5000, stored[1].EndPos = 5600, stored[1].Time = kDay + 0.5;
  TExamDM::Update(1, stored);
  Tr().Rollback();  // committed by Update
  // The inflated blob holds a 36-byte head plus 24 bytes for each point, so two points give 84
  // bytes.
  EXPECT_EQ(ZInflate(Query("select UNRHYTHMS from EXAMEN")[0].AsBytes()).size(), 36u + 2 * 24);
  TRhythmPointV back;
  ASSERT_TRUE(TExamDM::LoadRhythms(1, back));
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].StartPos, stored[i].StartPos);
    EXPECT_EQ(back[i].EndPos, stored[i].EndPos);
    EXPECT_EQ(back[i].Time, stored[i].Time);
  }
  // An empty list still stores a blob, which loads as true with no points.
  TExamDM::Update(1, {});
  ASSERT_TRUE(TExamDM::LoadRhythms(1, back));
  EXPECT_TRUE(back.empty());

  // A blob of a bad length leaves the list alone.
  Db().ExecSQL("update EXAMEN set UNRHYTHMS = ?", {TBlobData{ZCompress(std::string(36 + 23, 'x'), 3)}});
  // 36 + 23 bytes do not fit whole 24-byte points, so loading fails and the stored two points
  // stay.
  EXPECT_FALSE(TExamDM::LoadRhythms(1, stored));
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_NO_THROW(TExamDM::Update(9, stored));
}

}  // namespace
}  // namespace kv
