// The database made from the built-in script: its schema, seed rows, text and dates, cascades, and
// the upgrade of older databases.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "db_testing.h"
#include "kv_cp1251.h"
#include "kv_datetime.h"
#include "kv_resources.h"
#include "kv_strutils.h"
#include "kv_utils.h"

namespace kv {
namespace {

using testing::TDbConfigTest;
using testing::TDbTest;

// The user-defined schema as lines of text, in a stable order: columns in their positions with
// their domains, domains with their types, keys, indices, generators.
std::vector<std::string> Schema(TKvDb& db) {
  // The command runs on the FIB database of the given connection, so Schema works for any
  // connection opened by the test.
  TAbstractCmd cmd(db.GetFIBDatabase());
  auto rows = [&](const std::string& sql, size_t width) {
    TDbValues v;
    cmd.SetupExecSQL(sql);
    cmd.Open({}, &v);
    std::vector<std::string> out;
    // Values come back in one flat list, row by row, and are cut into lines of width values. A
    // trailing incomplete row is dropped by the bound i + width <= size.
    for (size_t i = 0; i + width <= v.size(); i += width) {
      std::string line;
      // Trim removes the padding of the fixed-length system columns, so names compare as plain
      // words.
      for (size_t k = 0; k < width; ++k) line += (k ? " " : "") + std::string(Trim(v[i + k].AsString()));
      out.push_back(line);
    }
    return out;
  };
  std::vector<std::string> all;
  auto add = [&](const std::string& head, const std::vector<std::string>& lines) {
    for (const auto& l : lines) all.push_back(head + " " + l);
  };
  // Columns by position order (not the raw numbers, which upgrades leave with gaps).
  add("column", rows("select RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_SOURCE, "
                     "coalesce(RF.RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS RF join RDB$RELATIONS R "
                     "on R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 "
                     "order by RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION",
                     4));
  add("domain", rows("select RDB$FIELD_NAME, RDB$FIELD_TYPE, coalesce(RDB$FIELD_SUB_TYPE, 0), "
                     "RDB$FIELD_LENGTH, coalesce(RDB$SEGMENT_LENGTH, 0), coalesce(RDB$NULL_FLAG, 0) "
                     "from RDB$FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$FIELD_NAME not "
                     "starting with 'RDB$' order by 1",
                     6));
  // Server-named INTEG_ constraints show as '-', and system-named indices below show as 'RDB$'.
  // Names the server generates then do not make a fresh database and an upgraded one differ.
  add("constraint", rows("select RC.RDB$CONSTRAINT_TYPE, RC.RDB$RELATION_NAME, RC.RDB$INDEX_NAME, "
                         "coalesce(F.RDB$DELETE_RULE, '-'), iif(RC.RDB$CONSTRAINT_NAME starting with "
                         "'INTEG_', '-', RC.RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS RC left join "
                         "RDB$REF_CONSTRAINTS F on F.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
                         "where RC.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'FOREIGN KEY') order by 2, 1, 3",
                         5));
  add("index", rows("select I.RDB$RELATION_NAME, iif(I.RDB$INDEX_NAME starting with 'RDB$', 'RDB$', "
                    "I.RDB$INDEX_NAME), S.RDB$FIELD_NAME, S.RDB$FIELD_POSITION, coalesce(I.RDB$UNIQUE_FLAG, 0) "
                    "from RDB$INDICES I join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                    "where coalesce(I.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 2, 3",
                    5));
  add("generator", rows("select RDB$GENERATOR_NAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                        "order by 1",
                        1));
  return all;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
  // Returns the lines that start with prefix, with the prefix cut off.
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

TEST_F(TDbTest, CreatedSchemaHasEveryTableColumnKeyIndexAndGenerator) {
  const auto schema = Schema(Db());
  // Each column is "name domain null-flag", in position order.
  const std::map<std::string, std::vector<std::string>> tables{
      {"DBINFO", {"DB_VERSION DESCR_50 0"}},
      {"DOCTOR", {"ID UID 1", "NAME DESCR_50 0", "TITLE DESCR_50 0"}},
      {"ECG_DATA",
       {"ID UID 1", "BEG_TIME ADATE 0", "END_TIME ADATE 0", "POWER AINT 0", "PRESSURE_A AINT 0",
        "PRESSURE_B AINT 0", "ECG_BLOB ABLOB 0", "REF_EXAMEN UID 0", "CHSS_BLOB ABLOB 0",
        "CUSTOM_CHSS_BLOB ABLOB 0", "RECOGN_DATA ABLOB 0", "ECG_PREVIEW ABLOB 0"}},
      {"EXAMEN",
       {"ID UID 1", "DATE_CREATE ADATE 0", "LOCKED BOOL 0", "ETYPE AINT 0", "IS_SECOND BOOL 0",
        "IS_URGENT BOOL 0", "NEHB_MODE BOOL 0", "BENCH_NUM AINT 0", "HEIGHT AINT 0", "WEIGHT AINT 0",
        "PRESSURE_A AINT 0", "PRESSURE_B AINT 0", "SUB_MAX_CHSS AINT 0", "ADDRESS DESCR_250 0",
        "DIAGNOSE DESCR_250 0", "COMMENT DESCR_250 0", "CHSS_TREND ABLOB 0", "ST_TREND ABLOB 0",
        "UNRHYTHMS ABLOB 0", "CONCLUSION ABLOB 0", "USE_IN_EMULATION BOOL 0", "REF_DOCTOR UID 0",
        "REF_PACIENT UID 0"}},
      {"PACIENT",
       {"ID UID 1", "DATE_CREATE ADATE 0", "IS_FEMAIL BOOL 0", "PACIENT_NAME DESCR_250 0",
        "DATE_BIRDTH DESCR_50 0", "PACIENT_NAME_UPPER DESCR_250 0"}},
      {"REPORT", {"ID UID 1", "ETYPE AINT 0", "DATE_CREATE ADATE 0", "REPORT_BLOB ABLOB 0", "REF_PACIENT UID 0"}},
      {"STRESS_PROGRAM", {"ID UID 1", "PTYPE AINT 0", "NAME DESCR_50 0", "DESCR DESCR_250 0"}},
      {"STRESS_PROGRAM_STEP",
       {"ID UID 1", "STEP_POWER AINT 0", "STEP_TIME AINT 0", "REF_STRESS_PROGRAM UID 1"}},
  };
  for (const auto& [table, columns] : tables) {
    EXPECT_EQ(Matching(schema, "column " + table + " "), columns) << table;
  }
  // MARKER's columns are of plain types (their domains are generated).
  const auto marker = Matching(schema, "column MARKER ");
  ASSERT_EQ(marker.size(), 5u);
  // Only the first column's name and the last column's domain are checked; the lengths 8 and 15
  // cover "EXAM_ID " and "NOTES DESCR_250".
  EXPECT_EQ(marker[0].substr(0, 8), "EXAM_ID ");
  EXPECT_EQ(marker[4].substr(0, 15), "NOTES DESCR_250");

  // Domain types: blob 261 sub-type 0 segment 80, timestamp 35 (dialect 1 DATE), float 10,
  // integer 8, smallint 7, double 27, varchar 37.
  const std::vector<std::string> domains{
      "ABLOB 261 0 8 80 0", "ADATE 35 0 8 0 0",     "AFLOAT 10 0 4 0 0",
      "AINT 8 0 4 0 0",     "BOOL 7 0 2 0 0",       "DBL_PRES_DOMAIN 27 0 8 0 0",
      "DESCR_250 37 0 250 0 0", "DESCR_50 37 0 50 0 0", "ID 27 0 8 0 0", "UID 27 0 8 0 1"};
  EXPECT_EQ(Matching(schema, "domain "), domains);

  const std::vector<std::string> fks{
      "FOREIGN KEY ECG_DATA IDX_ECG_DATA_REF_EXAMEN CASCADE FK_ECG_DATA_TO_EXAMEN_ID",
      "FOREIGN KEY EXAMEN IDX_EXAMEN_REF_DOCTOR CASCADE FK_EXAMEN_TO_DOCTOR_ID",
      "FOREIGN KEY EXAMEN IDX_EXAMEN_REF_PACIENT CASCADE FK_EXAMEN_TO_PACIENT_ID",
      "FOREIGN KEY REPORT IDX_REPORT_REF_PACIENT CASCADE FK_REPORT_TO_PACIENT_ID",
      "FOREIGN KEY STRESS_PROGRAM_STEP IDX_SPS_REF_SP CASCADE FK_STRESS_PROGRAM_STEP_1"};
  std::vector<std::string> foundFks, pkTables;
  for (const auto& c : Matching(schema, "constraint ")) {
    if (c.rfind("FOREIGN KEY", 0) == 0) foundFks.push_back(c);
    // The table name starts after "PRIMARY KEY " (12 characters) and runs to the next space.
    if (c.rfind("PRIMARY KEY", 0) == 0) pkTables.push_back(c.substr(12, c.find(' ', 12) - 12));
  }
  EXPECT_EQ(foundFks, fks);
  EXPECT_EQ(pkTables, (std::vector<std::string>{"DOCTOR", "ECG_DATA", "EXAMEN", "PACIENT", "REPORT",
                                                "STRESS_PROGRAM", "STRESS_PROGRAM_STEP"}));
  const auto indices = Matching(schema, "index ");
  // Each index line is "table index column position unique", so MARKER_IDX1 is a non-unique index
  // on EXAM_ID then CATEGORY.
  EXPECT_NE(std::find(indices.begin(), indices.end(), "PACIENT PACIENT_IDX1 PACIENT_NAME_UPPER 0 0"), indices.end());
  EXPECT_NE(std::find(indices.begin(), indices.end(), "MARKER MARKER_IDX1 CATEGORY 1 0"), indices.end());
  EXPECT_NE(std::find(indices.begin(), indices.end(), "MARKER MARKER_IDX1 EXAM_ID 0 0"), indices.end());
  EXPECT_EQ(Matching(schema, "generator "),
            (std::vector<std::string>{"GEN_DOCTOR", "GEN_ECG_DATA", "GEN_EXAMEN", "GEN_PACIENT",
                                      "GEN_REPORT", "GEN_STRESS_PROGRAM"}));
}

TEST_F(TDbTest, CreatedDatabaseHasTheSeedPrograms) {
  EXPECT_EQ(Query("select DB_VERSION from DBINFO"), TDbValues{"5"});
  const TDbValues programs = Query("select ID, PTYPE, NAME, DESCR from STRESS_PROGRAM order by ID");
  // IDs come back as doubles because the UID domain is type 27. DESCR is NULL for every seed
  // program.
  const TDbValues expected{1.0, 2, "Постинфарктный", nullptr, 2.0, 2, "Гипертоник", nullptr,
                           3.0, 2, "Призывник",      nullptr, 4.0, 2, "Стандарт",   nullptr};
  EXPECT_EQ(programs, expected);
  // Steps as "program:id:power", every one 180 s.
  const TDbValues steps = Query(
      "select cast(REF_STRESS_PROGRAM as integer) || ':' || cast(ID as integer) || ':' || STEP_POWER "
      "from STRESS_PROGRAM_STEP "
      "where STEP_TIME = 180 order by ID");
  std::string all;
  for (const auto& s : steps) all += s.AsString() + " ";
  // The 26 step IDs have gaps (9, 16 to 19, 24 to 33 and so on), so IDs and powers are compared as
  // stored, not as counted.
  EXPECT_EQ(all,
            "1:1:25 1:2:50 1:3:75 1:4:100 1:5:125 1:6:150 1:7:175 1:8:200 2:10:50 2:11:100 2:12:125 "
            "2:13:150 2:14:175 2:15:200 3:20:50 3:21:100 3:22:150 3:23:200 3:34:250 4:40:50 4:41:100 "
            "4:42:150 4:43:175 4:44:200 4:45:225 4:46:250 ");
}

TEST_F(TDbTest, CyrillicTextIsStoredAsWindows1251AndDatesKeepTheirTime) {
  const std::string name = "Иванов Пётр \"Ёжик\" O'Brien";
  // The date lies in the future and has a time part, so the whole timestamp must survive the round
  // trip.
  const TDateTime born = EncodeDate(2026, 12, 12) + EncodeTime(14, 5, 9, 0);
  Db().ExecSQL("insert into PACIENT (ID, DATE_CREATE, PACIENT_NAME, PACIENT_NAME_UPPER) values (?, ?, ?, ?)",
               {7, born, name, "ИВАНОВ"});
  EXPECT_EQ(Query("select PACIENT_NAME, DATE_CREATE from PACIENT where ID = 7"), (TDbValues{name, born}));
  // On the server the text is the Windows-1251 bytes: one byte per letter.
  EXPECT_EQ(Query("select octet_length(PACIENT_NAME) from PACIENT where ID = 7"),
            TDbValues{static_cast<int>(Utf8ToCp1251(name).size())});
  // The search column matches an upper-case literal sent as a parameter.
  EXPECT_EQ(Query("select ID from PACIENT where PACIENT_NAME_UPPER = ?", {"ИВАНОВ"}), TDbValues{7.0});
}

TEST_F(TDbTest, DeletionsCascadeButMarkersStay) {
  TKvDb& db = Db();
  db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Доктор')");
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Первый')");
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (2, 'Второй')");
  for (int e : {1, 2, 3})
    db.ExecSQL("insert into EXAMEN (ID, REF_DOCTOR, REF_PACIENT) values (?, 1, ?)", {e, e == 3 ? 2 : 1});
  for (int r : {1, 2, 3}) db.ExecSQL("insert into ECG_DATA (ID, REF_EXAMEN) values (?, ?)", {r, r});
  db.ExecSQL("insert into REPORT (ID, REF_PACIENT) values (1, 1)");
  db.ExecSQL("insert into MARKER (EXAM_ID, CATEGORY) values (1, 0)");

  // Patient 1 takes examinations 1 and 2, their ECG rows and the report with it. Patient 2's
  // examination 3 stays, and so does the marker for exam 1, which has no foreign key.
  db.ExecSQL("delete from PACIENT where ID = ?", {1});
  EXPECT_EQ(Query("select ID from EXAMEN"), TDbValues{3.0});
  EXPECT_EQ(Query("select ID from ECG_DATA"), TDbValues{3.0});
  EXPECT_EQ(Query("select count(*) from REPORT"), TDbValues{0});
  EXPECT_EQ(Query("select EXAM_ID from MARKER"), TDbValues{1});

  // Examination 3 cascades from doctor 1, and its ECG row goes with it.
  db.ExecSQL("delete from DOCTOR where ID = 1");
  EXPECT_EQ(Query("select count(*) from EXAMEN"), TDbValues{0});
  EXPECT_EQ(Query("select count(*) from ECG_DATA"), TDbValues{0});

  db.ExecSQL("delete from STRESS_PROGRAM where ID = 4");
  EXPECT_EQ(Query("select count(*) from STRESS_PROGRAM_STEP where REF_STRESS_PROGRAM = 4"), TDbValues{0});
}

// The creation script turned into that of a version-1 database: without the columns, the table
// and the index that the upgrades add.
std::vector<std::string> VersionOneScript() {
  // The Windows-1251 script is converted to UTF-8 and split into statements. Statements mentioning
  // MARKER are dropped, each ", NAME TYPE" of the seven columns added by upgrades is removed, and
  // the stored version '5' becomes '1'.
  THFResourceStream res("CREATE_FBDB_SCRIPT");
  std::vector<std::string> out;
  const std::regex added(
      ",\\s*(CUSTOM_CHSS_BLOB|UNRHYTHMS|RECOGN_DATA|LOCKED|ECG_PREVIEW|CONCLUSION|CHSS_BLOB)\\s+\\w+");
  for (std::string s : ParsePlainSQL(Cp1251ToUtf8(res.Bytes()), false)) {
    if (s.find("MARKER") != std::string::npos) continue;
    s = std::regex_replace(s, added, "");
    s = std::regex_replace(s, std::regex("VALUES \\('5'\\)"), "VALUES ('1')");
    out.push_back(s);
  }
  return out;
}

TEST_F(TDbConfigTest, OlderDatabaseIsUpgradedOnOpeningAndEqualsAFreshOne) {
  const std::string fresh = NewDb("fresh.fdb");
  const std::string old = FDir.File("old.fdb");
  {
    TFbDatabase db;
    db.SQLDialect = 1;
    // Dialect 1 and the CYRL character set, as for databases made by the module. Opening this file
    // through TKvDb must then run every upgrade from version 1.
    db.CreateByStatement("CREATE DATABASE '" + old + "' PAGE_SIZE = 4096 DEFAULT CHARACTER SET CYRL");
    for (const std::string& s : VersionOneScript()) db.ExecuteImmediate(s);
    db.Close();
  }
  TKvDb& conn = TKvDb::CreateThreadConn();
  conn.ConnString().SetSerializedConnString("Location=" + old);
  ASSERT_TRUE(conn.Open());
  const auto upgraded = Schema(conn);
  TDbValues version;
  conn.Cmd().SetupExecSQL("select DB_VERSION from DBINFO");
  conn.Cmd().Open({}, &version);
  // Opening raised the stored version to 5.
  EXPECT_EQ(version, TDbValues{"5"});
  conn.Close();

  conn.ConnString().SetSerializedConnString("Location=" + fresh);
  ASSERT_TRUE(conn.Open());
  // The upgraded schema must equal a freshly created one line by line, including positions,
  // domains, keys and indices.
  EXPECT_EQ(upgraded, Schema(conn));
  // Opening again finds version 5 and changes nothing.
  EXPECT_EQ(TKvDb::UpgradeDatabase(conn.GetFIBDatabase()), 5);
}

}  // namespace
}  // namespace kv
