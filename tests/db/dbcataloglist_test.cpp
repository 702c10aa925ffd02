// The catalog's patient list on a real database: what each selection lists, the name order, rows
// read only as far as they are asked for, finding a patient further down, and the date texts of
// the examination and report rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbCatalogList.h"
#include "db_testing.h"
#include "kv_cp1251.h"
#include "kv_format.h"

namespace kv {
namespace {

using TNames = std::vector<std::string>;

class TCatalogListTest : public testing::TDbTest {
 protected:
  // Doctor 1 is the one that every examination made by Exam names.
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
  }
  // Patients and examinations share FLastId, so their IDs are distinct and rise from 101.
  // PACIENT_NAME_UPPER holds the UpperText copy that the name filter searches.
  int Pacient(const std::string& name, int isFemail = 0) {
    const int id = ++FLastId;
    Db().ExecSQL(
        "insert into PACIENT (ID, PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH, IS_FEMAIL) values (?, ?, ?, "
        "?, ?)",
        {id, name, UpperText(name), "1970", isFemail});
    return id;
  }
  int Exam(int pacient, TDateTime date, int etype = 0, const std::string& diagnose = "") {
    const int id = ++FLastId;
    Db().ExecSQL(
        "insert into EXAMEN (ID, DATE_CREATE, ETYPE, NEHB_MODE, DIAGNOSE, REF_DOCTOR, REF_PACIENT) values "
        "(?, ?, ?, 0, ?, 1, ?)",
        {id, date, etype, diagnose, pacient});
    return id;
  }
  // FetchMore is called until it returns 0, so every row is read before the names are collected by
  // index.
  static TNames Names(TCatalogPatientList& list) {
    while (list.FetchMore() > 0) {
    }
    TNames names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Row(i).Name);
    return names;
  }
  int FLastId = 100;
};

TEST_F(TCatalogListTest, SelectionsListTheirPatientsOnceInNameOrder) {
  const TDateTime today = Date();
  const TDateParts d = DecodeDate(today);
  const TDateTime yearStart = EncodeDate(d.Year, 1, 1), monthStart = EncodeDate(d.Year, d.Month, 1);
  const int today1 = Pacient("Яковлев Сегодня");
  // today + 0.5 is noon of today. The second examination below is also today, so the list must
  // still hold this patient once.
  Exam(today1, today + 0.5);
  Exam(today1, today + 0.6);  // twice today: listed once
  Exam(Pacient("Борисова Месяц", 1), monthStart);
  Exam(Pacient("Алексеев Год"), yearStart, 1, "Стенокардия напряжения");
  // yearStart - 1 is the last day of the previous year, outside the year selection.
  Exam(Pacient("Воронин Давно"), yearStart - 1);
  // A patient with no examination, listed only by All; even the untouched filter leaves this
  // patient out.
  Pacient("Григорьев Без обследований");

  TCatalogFilter stress;
  stress.UseExamType = true;  // "Велоэргометрия"
  TCatalogFilter nameLower, nameUpper, diagnose, women;
  nameLower.UseText = nameUpper.UseText = diagnose.UseText = true;
  nameLower.Text = "воронин";
  nameUpper.Text = "ВОРОНИН";
  diagnose.Text = "стенокардия";
  women.UseSex = women.IsFemale = true;
  struct TCase {
    const char* name;
    TCatalogSelection selection;
    TCatalogFilter filter;
    TNames expected;
  };
  // A month that began on the 1st of January lists the same as the year.
  const bool january = d.Month == 1;
  const std::vector<TCase> cases{
      {"all",
       TCatalogSelection::All,
       {},
       {"Алексеев Год", "Борисова Месяц", "Воронин Давно", "Григорьев Без обследований", "Яковлев Сегодня"}},
      {"year", TCatalogSelection::Year, {}, {"Алексеев Год", "Борисова Месяц", "Яковлев Сегодня"}},
      {"month",
       TCatalogSelection::Month,
       {},
       january ? TNames{"Алексеев Год", "Борисова Месяц", "Яковлев Сегодня"}
               : TNames{"Борисова Месяц", "Яковлев Сегодня"}},
      {"today",
       TCatalogSelection::Today,
       {},
       yearStart == today ? TNames{"Алексеев Год", "Борисова Месяц", "Яковлев Сегодня"}
       : monthStart == today ? TNames{"Борисова Месяц", "Яковлев Сегодня"}
                             : TNames{"Яковлев Сегодня"}},
      {"filter: nothing ticked",
       TCatalogSelection::Filter,
       {},
       {"Алексеев Год", "Борисова Месяц", "Воронин Давно", "Яковлев Сегодня"}},
      {"filter: stress", TCatalogSelection::Filter, stress, {"Алексеев Год"}},
      {"filter: name in lower case", TCatalogSelection::Filter, nameLower, {"Воронин Давно"}},
      {"filter: name in upper case", TCatalogSelection::Filter, nameUpper, {"Воронин Давно"}},
      {"filter: diagnosis", TCatalogSelection::Filter, diagnose, {"Алексеев Год"}},
      {"filter: women", TCatalogSelection::Filter, women, {"Борисова Месяц"}},
  };
  for (const TCase& c : cases) {
    TCatalogPatientList list;
    list.Open(c.selection, c.filter);
    // A date change would move the window that the expected names were built for.
    if (Date() != today) GTEST_SKIP() << "the day changed during the test";
    EXPECT_EQ(Names(list), c.expected) << c.name;
  }
}

TEST_F(TCatalogListTest, RowsAreReadOnlyAsFarAsAskedAndFindReadsOn) {
  // 2 * kBatch + 17 makes the rows span three batches with a short last one. The %04d names sort
  // in insertion order, so Row(i) belongs to ids[i].
  const int n = 2 * TCatalogPatientList::kBatch + 17;
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back(Pacient(Format("Пациент %04d", i)));
  TCatalogPatientList list;
  list.Open(TCatalogSelection::All);
  // Open reads only the first batch.
  EXPECT_EQ(list.Count(), TCatalogPatientList::kBatch);
  EXPECT_FALSE(list.AtEnd());
  EXPECT_EQ(list.Row(0).Name, "Пациент 0000");
  EXPECT_EQ(list.Row(0).Id, ids[0]);
  EXPECT_EQ(list.Row(0).DateBirdth, "1970");
  // The catalog's deletions commit retaining while the list is open: the cursor reads on.
  Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  // FetchMore(1) reads just one more row, leaving kBatch + 1 read.
  EXPECT_EQ(list.FetchMore(1), 1);

  // Index n - 3 = 2 * kBatch + 14 lies past the next batch of kBatch, which reaches 2 * kBatch +
  // 1. Find reads on through the last batch, so Count becomes n.
  EXPECT_EQ(list.Find(ids[n - 3]), n - 3);
  EXPECT_EQ(list.Count(), n);  // read on up to the patient, a batch at a time
  // A row already read is found without reading more.
  EXPECT_EQ(list.Find(ids[5]), 5);
  EXPECT_EQ(list.FetchMore(), 0);
  EXPECT_TRUE(list.AtEnd());
  // An unknown ID gives -1 once every row is read.
  EXPECT_EQ(list.Find(-7), -1);

  // Close empties the list as well as ending the query.
  list.Close();
  EXPECT_FALSE(list.Active());
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TCatalogListTest, TypedTextOnlyEverTravelsAsAValue) {
  Exam(Pacient("О'Брайен"), Date());
  // Cases: a quote that closes the literal, a lower-case name with an apostrophe, and a long text.
  // The built SQL must not contain any of them, since the text is sent in params.
  for (const std::string& text :
       {std::string("' or 1=1 --"), std::string("о'брайен"), std::string(300, 'x')}) {
    TCatalogFilter f;
    f.UseText = true;
    f.Text = text;
    TDbValues params;
    const std::string sql = TCatalogPatientList::SelectSQL(TCatalogSelection::Filter, f, Date(), params);
    EXPECT_EQ(sql.find(text), std::string::npos) << text;
    TCatalogPatientList list;
    list.Open(TCatalogSelection::Filter, f);
    // Only the apostrophe name matches, because the filter matches the upper-cased column whatever
    // the case typed.
    EXPECT_EQ(Names(list), text == "о'брайен" ? TNames{"О'Брайен"} : TNames{}) << text;
  }
}

TEST(CatalogDateText, KindPrefixThenShortDateAndMinutes) {
  const struct {
    int etype;
    TDateTime at;
    const char* expected;
  } cases[] = {
      {0, EncodeDate(2026, 3, 5) + EncodeTime(9, 7, 59, 0), "экг.05.03.26 09:07"},
      {1, EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0), "вел.31.12.99 23:59"},
  };
  // Seconds are dropped, the year keeps two digits, and etype picks the prefix.
  for (const auto& c : cases) EXPECT_EQ(CatalogDateText(c.etype, c.at), c.expected);
}

}  // namespace
}  // namespace kv
