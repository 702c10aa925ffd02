// Data modules on a real database: selects by positional values, generator-filled IDs, the cursor
// kept on its ID, compressed blob fields and the class-level blob helpers.
#include <gtest/gtest.h>

#include "db_testing.h"
#include "dbBaseDSetDM.h"
#include "kv_dbg_utils.h"
#include "kv_inifile.h"
#include "kv_zlib.h"

namespace kv {
namespace {

// With one patient and one doctor, whom reports and examinations must name.
class TDbModuleTest : public testing::TDbTest {
 protected:
  // The rows go in through the connection that TDbTest::SetUp has just opened. REF_PACIENT = 1 in
  // the report modules and REF_DOCTOR = 100 in EXAMEN point at them. The doctor's ID of 100 keeps
  // it out of the first test's "ID < 100" selects.
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (100, 'Врач')");
  }
};

// Doctor module on DOCTOR: GEN_DOCTOR lets Append fill ID, and the three SQL texts carry posts,
// edits and deletes to the table. After the base insert handling, each appended row gets TITLE
// "врач", which the first test reads back from the table.
class TDoctorDM : public TBaseDSetDM {
 public:
  TDoctorDM() { GeneratorName = "GEN_DOCTOR"; }
  void MakeDSetEditable() override {
    DS().InsertSQL = "insert into DOCTOR (ID, NAME, TITLE) values (:ID, :NAME, :TITLE)";
    DS().UpdateSQL = "update DOCTOR set NAME = :NAME, TITLE = :TITLE where ID = :OLD_ID";
    DS().DeleteSQL = "delete from DOCTOR where ID = :ID";
  }
  bool InitByID(int32_t id) override { return Init("select * from DOCTOR where ID = :ID", {id}); }
  void DSAfterInsert() override {
    TBaseDSetDM::DSAfterInsert();
    DS().SetValue("TITLE", "врач");
  }
};

// Report module with insert and update texts but no delete text. Each appended row is tied to
// patient 1 from the fixture, because REPORT rows must name a patient.
class TReportDM : public TBaseDSetDM {
 public:
  TReportDM() { GeneratorName = "GEN_REPORT"; }
  void DSAfterInsert() override {
    TBaseDSetDM::DSAfterInsert();
    DS().SetValue("REF_PACIENT", 1);
  }
  void MakeDSetEditable() override {
    DS().InsertSQL =
        "insert into REPORT (ID, ETYPE, REPORT_BLOB, REF_PACIENT) values (:ID, :ETYPE, :REPORT_BLOB, :REF_PACIENT)";
    DS().UpdateSQL = "update REPORT set ETYPE = :ETYPE, REPORT_BLOB = :REPORT_BLOB where ID = :ID";
  }
  bool InitByID(int32_t id) override { return Init("select * from REPORT where ID = :ID", {id}); }
};

TEST_F(TDbModuleTest, ModuleInsertsEditsDeletesAndKeepsTheCursorOnItsId) {
  TDoctorDM dm;
  // The result is empty before the appends, so Init returns false. The data set is still usable
  // for Append right after.
  EXPECT_FALSE(dm.Init("select * from DOCTOR where ID < 100 order by NAME"));
  for (const char* name : {"Борисов", "Андреев", "Васильев"}) {
    dm.DS().Append();
    dm.DS().SetValue("NAME", name);
    dm.DS().Post();
  }
  // Commits the three posted inserts while the transaction stays open for the module's data set.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  // GEN_DOCTOR hands out 1, 2, 3 in append order, not in name order, and each row got TITLE from
  // DSAfterInsert.
  EXPECT_EQ(Query("select cast(ID as integer), NAME, TITLE from DOCTOR where ID < 100 order by ID"),
            (TDbValues{1, "Борисов", "врач", 2, "Андреев", "врач", 3, "Васильев", "врач"}));

  ASSERT_TRUE(dm.Init("select * from DOCTOR where ID >= :ID and ID < 100 order by NAME", {1}));
  // RecNo counts from zero: by name the rows are Андреев(2), Борисов(1), Васильев(3).
  ASSERT_TRUE(dm.DS().Locate("ID", 1));  // Борисов, second by name
  EXPECT_EQ(dm.DS().RecNo(), 1);
  int scrolls = 0;
  dm.DS().AfterScroll = [&](TDataSet&) { ++scrolls; };
  // Re-run with other values: still on ID 1 (now the first row), no scroll events meanwhile.
  ASSERT_TRUE(dm.Init("select * from DOCTOR where ID <> :ID and ID < 100 order by NAME desc", {2}));
  // Init relocates to the ID the cursor stood on before the re-run, and the test's counter records
  // no AfterScroll calls during it.
  EXPECT_EQ(dm.DS().Value("ID").AsInteger(), 1);
  EXPECT_EQ(scrolls, 0);
  // The handler assigned before the re-run is still attached after Init.
  EXPECT_TRUE(static_cast<bool>(dm.DS().AfterScroll));
  // The row gone from the result: the cursor stays where the select put it.
  ASSERT_TRUE(dm.Init("select * from DOCTOR where ID <> :ID and ID < 100 order by NAME", {1}));
  // With ID 1 filtered out, the name order is Андреев, Васильев, and the cursor is left on the
  // first row.
  EXPECT_EQ(dm.DS().Value("NAME").AsString(), "Андреев");

  dm.DS().Edit();
  dm.DS().SetValue("NAME", "Андреева");
  dm.DS().Post();
  // Delete runs DeleteSQL for the current row, and ToList then builds (NAME, ID) pairs from the
  // rows left in the set.
  dm.DS().Delete();  // the current row: Андреева
  TIdList list;
  EXPECT_TRUE(dm.ToList(list, "NAME", "ID"));
  EXPECT_EQ(list, (TIdList{{"Васильев", 3}}));
  // Борисов stays in the table because the last select had no row for it to delete.
  EXPECT_EQ(Query("select NAME from DOCTOR where ID < 100 order by ID"), (TDbValues{"Борисов", "Васильев"}));
}

TEST_F(TDbModuleTest, ReadOnlyModuleRefusesWrites) {
  TDoctorDM dm;
  // With Editable off, Append and the generator still fill ID 1, but Post throws EKvDatabase.
  // Cancel then drops the pending row.
  dm.Editable = false;
  dm.Init("select * from DOCTOR");
  dm.DS().Append();  // the generator still fills the ID
  EXPECT_EQ(dm.DS().Value("ID").AsInteger(), 1);
  EXPECT_THROW(dm.DS().Post(), EKvDatabase);
  dm.DS().Cancel();
}

TEST_F(TDbModuleTest, BlobFieldsAreCompressedAtTheConfiguredLevel) {
  const std::string content(20000, 'a');
  // zlib's header names the level class: 0x01 for levels 0-1, 0x9C default, 0xDA for 9.
  const std::vector<std::pair<int, unsigned char>> levels{{0, 0x01}, {1, 0x01}, {2, 0x9C}, {3, 0xDA},
                                                          {7, 0xDA}, {-1, 0x01}};
  for (const auto& [setting, flags] : levels) {
    // The level is written to the configuration file before each new module is made and used.
    TIniFile(FDir.File("kalvo.ini")).WriteString("OPTIONS", "COMPRESSION_LEVEL", std::to_string(setting));
    TReportDM dm;
    // ID -1 selects nothing, giving an empty set to append the report to.
    dm.Init("select * from REPORT where ID = :ID", {-1});
    dm.DS().Append();
    dm.StreamToField("REPORT_BLOB", content);
    dm.DS().Post();
    const int id = dm.DS().Value("ID").AsInteger();
    // The stored bytes are read past the module, so they are the compressed form.
    const std::string raw = Query("select REPORT_BLOB from REPORT where ID = ?", {id})[0].AsBytes();
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), flags) << setting;
    // At level 0, and at -1, which gets the same header byte, the stream is stored without
    // deflating, so it is longer than the 20000 bytes of input.
    if (setting == 0 || setting == -1) {
      EXPECT_GT(raw.size(), content.size()) << "stored, not deflated";
    }
    // ReadBlob inflates whatever level the blob was written at.
    EXPECT_EQ(*TBaseDSetDM::ReadBlob<TReportDM>(id, "REPORT_BLOB"), content);
  }
}

TEST_F(TDbModuleTest, EditingOtherFieldsKeepsAnUnreadBlob) {
  TReportDM dm;
  dm.Init("select * from REPORT where ID = :ID", {-1});
  dm.DS().Append();
  // The matrix holds an empty inner row, which must come back as empty too.
  dm.SaveMatrix({{1, 2, 3}, {}, {-4}}, "REPORT_BLOB");
  dm.DS().Post();
  const int id = dm.DS().Value("ID").AsInteger();

  TReportDM other;
  ASSERT_TRUE(other.InitByID(id));
  other.DS().Edit();
  other.DS().SetValue("ETYPE", 1);
  // UpdateSQL also names REPORT_BLOB, yet this module never read the blob; the check below shows
  // the stored matrix survives the post.
  other.DS().Post();
  TReportDM again;
  ASSERT_TRUE(again.InitByID(id));
  EXPECT_EQ(again.DS().Value("ETYPE").AsInteger(), 1);
  EXPECT_EQ(again.ReadMatrix("REPORT_BLOB"), (TSmintM{{1, 2, 3}, {}, {-4}}));
}

TEST_F(TDbModuleTest, ClassLevelBlobHelpersOnPresentAndMissingRows) {
  std::vector<std::string> traces;
  // Static so that the capture-less lambda below can reach traces; the sink is reset before traces
  // goes out of scope.
  static std::vector<std::string>* sink = nullptr;
  sink = &traces;
  SetDbgSink([](const std::string& line) { sink->push_back(line); });
  // No REPORT row has ID 42: nothing is written, and a warning ends up as the last trace line.
  TBaseDSetDM::SaveBlobSimple<TReportDM>(42, "REPORT_BLOB", "nothing");
  SetDbgSink(nullptr);
  EXPECT_EQ(Query("select count(*) from REPORT"), TDbValues{0});
  ASSERT_FALSE(traces.empty());
  EXPECT_NE(traces.back().find("WAR: Save blob aborted, record with 42 does not exists"), std::string::npos);
  // A missing row reads as an empty optional, unlike the empty string of a row whose blob is NULL.
  EXPECT_FALSE(TBaseDSetDM::ReadBlob<TReportDM>(42, "REPORT_BLOB").has_value());

  Db().ExecSQL("insert into REPORT (ID, REF_PACIENT) values (42, 1)");
  EXPECT_EQ(*TBaseDSetDM::ReadBlob<TReportDM>(42, "REPORT_BLOB"), "");  // NULL reads as empty
  TBaseDSetDM::SaveBlobSimple<TReportDM>(42, "REPORT_BLOB", "данные");
  EXPECT_EQ(*TBaseDSetDM::ReadBlob<TReportDM>(42, "REPORT_BLOB"), "данные");
}

TEST_F(TDbModuleTest, DamagedBlobRaisesAClearErrorAndEmptyMatrixReadsEmpty) {
  // Row 1 holds raw bytes that are not compressed, and row 2 holds a valid compressed stream whose
  // text is not a saved matrix.
  Db().ExecSQL("insert into REPORT (ID, REPORT_BLOB, REF_PACIENT) values (1, ?, 1)", {TBlobData{"not a zlib stream"}});
  Db().ExecSQL("insert into REPORT (ID, REPORT_BLOB, REF_PACIENT) values (2, ?, 1)", {TBlobData{ZCompress("VER2 short", 3)}});
  TReportDM dm;
  ASSERT_TRUE(dm.InitByID(1));
  EXPECT_THROW(dm.StreamFromField("REPORT_BLOB"), EZLibError);
  ASSERT_TRUE(dm.InitByID(2));
  EXPECT_TRUE(dm.ReadMatrix("REPORT_BLOB").empty());
}

TEST_F(TDbModuleTest, UpdateTakesAMissingFieldFromTheSelectValuesOrRefuses) {
  Db().ExecSQL("insert into EXAMEN (ID, COMMENT, REF_DOCTOR, REF_PACIENT) values (5, 'осмотр', 100, 1)");
  // The base class is used directly, with only the select and update texts set on its data set.
  TBaseDSetDM dm;
  dm.DS().SelectSQL = "select UNRHYTHMS from EXAMEN where ID=:ID";
  dm.DS().UpdateSQL = "update EXAMEN set UNRHYTHMS = :UNRHYTHMS where ID=:ID";
  // 5 is the value for :ID. The update's :ID is not a field of "select UNRHYTHMS", so it is taken
  // from these select values.
  ASSERT_TRUE(dm.Init(TDbValues{5}));
  dm.DS().Edit();
  dm.StreamToField("UNRHYTHMS", "ритм");
  dm.DS().Post();
  EXPECT_EQ(ZInflate(Query("select UNRHYTHMS from EXAMEN where ID = 5")[0].AsBytes()), "ритм");

  // A parameter neither a field nor a select value would be written as NULL: refused.
  dm.DS().UpdateSQL = "update EXAMEN set COMMENT = :COMMENT where ID=:ID";
  dm.DS().Edit();
  // :COMMENT is neither a selected field nor a select value, so Post throws instead of writing
  // NULL. The check below shows COMMENT unchanged.
  EXPECT_THROW(dm.DS().Post(), EKvDatabase);
  dm.DS().Cancel();
  EXPECT_EQ(Query("select COMMENT from EXAMEN where ID = 5"), TDbValues{"осмотр"});
}

}  // namespace
}  // namespace kv
