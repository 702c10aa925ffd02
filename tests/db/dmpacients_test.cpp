// The patients module on a real database: the upper-case name kept by every post, the exact
// look-up of the import, the period and filter selections of the catalog, the name search with
// any typed text, and deleting a patient with everything recorded for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db_testing.h"
#include "dmPacients.h"
#include "kv_cp1251.h"
#include "kv_datetime.h"

namespace kv {
namespace {

using TNames = std::vector<std::string>;

class TPacientsTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
  }
  // A patient written directly; isFemail null leaves the column NULL.
  int Pacient(const std::string& name, TDbValue isFemail = 0) {
    // Ids start at 101, because FLastId begins at 100 and is incremented first. Patients and
    // examinations share this one counter, so no two rows the fixture writes get the same id.
    const int id = ++FLastId;
    // PACIENT_NAME_UPPER is filled with UpperText, so rows written directly here are found by the
    // same upper-case searches as rows posted through the module.
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME, PACIENT_NAME_UPPER, IS_FEMAIL) values (?, ?, ?, ?)",
                 {id, name, UpperText(name), isFemail});
    return id;
  }
  int Exam(int pacient, TDateTime date, int etype = 0, int nehb = 0, const std::string& address = "",
           const std::string& diagnose = "", const std::string& comment = "") {
    const int id = ++FLastId;
    // Every examination refers to doctor 1, which SetUp inserts; that is why SetUp must run before
    // any Exam call.
    Db().ExecSQL(
        "insert into EXAMEN (ID, DATE_CREATE, ETYPE, NEHB_MODE, ADDRESS, DIAGNOSE, COMMENT, REF_DOCTOR, "
        "REF_PACIENT) values (?, ?, ?, ?, ?, ?, ?, 1, ?)",
        {id, date, etype, nehb, address, diagnose, comment, pacient});
    return id;
  }
  // The single count(*) value is read as a 64-bit integer and narrowed to int.
  int Count(const std::string& table) { return static_cast<int>(Query("select count(*) from " + table)[0].AsInt64()); }
  // The listed names, sorted (the order of the server's collation is not what these tests check).
  static TNames Names(TPacientsDM& dm) {
    TNames names;
    // The loop moves the cursor over every record, so it leaves the data set on the last one;
    // callers must not rely on the current record afterwards.
    for (int i = 0; i < dm.DS().RecordCount(); ++i) {
      dm.DS().MoveTo(i);
      names.push_back(dm.DS().Value("PACIENT_NAME").AsString());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static TNames Sorted(TNames names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  int FLastId = 100;
};

TEST_F(TPacientsTest, PostsKeepTheUpperCaseNameAndTheImportLooksUpExactly) {
  const TDateTime created = EncodeDate(2023, 4, 5) + EncodeTime(6, 7, 8, 0);
  TPacientsDM dm;
  // The name mixes ё, ґ, і, ў, a hyphen and Latin letters, so the upper-case conversion is checked
  // beyond the basic Cyrillic letters.
  const int id = dm.AppendNewPacient(true, "Алёшина Ёлка ґі-ўў Smith", "01.02.1960", created);
  // Rolling back the default transaction discards only what is uncommitted, so the query below
  // proves the row was really stored.
  Db().GetFIBDatabase().DefaultTransaction().Rollback();  // committed by the append
  TDbValues row = Query("select PACIENT_NAME_UPPER, DATE_CREATE, IS_FEMAIL from PACIENT where ID = ?", {id});
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].AsString(), "АЛЁШИНА ЁЛКА ҐІ-ЎЎ SMITH");
  // Dates are doubles counted in days, so 1e-9 allows well under a millisecond.
  EXPECT_NEAR(row[1].AsDouble(), created, 1e-9);
  EXPECT_EQ(row[2].AsInt64(), 1);

  struct TCase {
    std::string name, birth;
    bool female;
    int expected;
  };
  // Only the first case matches exactly and returns the id. The upper-cased name, a birth date one
  // year later and the other sex each give -1, so the look-up compares the name as typed, not the
  // upper-case column.
  for (const TCase& c : std::vector<TCase>{{"Алёшина Ёлка ґі-ўў Smith", "01.02.1960", true, id},
                                           {"АЛЁШИНА ЁЛКА ҐІ-ЎЎ SMITH", "01.02.1960", true, -1},
                                           {"Алёшина Ёлка ґі-ўў Smith", "01.02.1961", true, -1},
                                           {"Алёшина Ёлка ґі-ўў Smith", "01.02.1960", false, -1}}) {
    EXPECT_EQ(TPacientsDM().GetPacienID(c.name, c.birth, c.female), c.expected) << c.name << c.birth << c.female;
  }

  // An edit and a plain new row go through the same post.
  ASSERT_TRUE(dm.InitByID(id));
  // The edit of an existing row and the append below must both refresh PACIENT_NAME_UPPER on Post.
  dm.DS().Edit();
  dm.DS().SetValue("PACIENT_NAME", "петров-ёжиков");
  dm.DS().Post();
  const TDateTime before = Now();
  dm.DS().Append();
  dm.DS().SetValue("PACIENT_NAME", "Новый");
  dm.DS().Post();
  const TDateTime after = Now();
  // The new row's ID is read from the current record, where the data set stays after Post.
  const int newId = dm.DS().Value("ID").AsInteger();
  EXPECT_EQ(Query("select PACIENT_NAME_UPPER from PACIENT where ID = ?", {id})[0].AsString(), "ПЕТРОВ-ЁЖИКОВ");
  row = Query("select PACIENT_NAME_UPPER, DATE_CREATE from PACIENT where ID = ?", {newId});
  EXPECT_EQ(row[0].AsString(), "НОВЫЙ");
  // A tolerance of 1e-6 days (about 0.09 s) allows for the clock between the two Now() calls and
  // the stored DATE_CREATE.
  EXPECT_GE(row[1].AsDouble(), before - 1e-6);
  EXPECT_LE(row[1].AsDouble(), after + 1e-6);
}

TEST_F(TPacientsTest, PeriodSelectionsListPatientsExaminedSinceTheirStartOnce) {
  const TDateTime today = Date();
  const TDateParts d = DecodeDate(today);
  struct TCase {
    const char* name;
    std::function<bool(TPacientsDM&)> init;
    TDateTime start;
  };
  // Member-function pointers convert to std::function taking the module by reference. start is the
  // first instant each period includes: 1 January, the first of the month, or today at midnight.
  const std::vector<TCase> cases{{"year", &TPacientsDM::InitForTheYear, EncodeDate(d.Year, 1, 1)},
                                 {"month", &TPacientsDM::InitForTheMonth, EncodeDate(d.Year, d.Month, 1)},
                                 {"today", &TPacientsDM::InitForTheTooday, today}};
  for (const TCase& c : cases) {
    // Each case starts without patients. The EXAMEN foreign key cascades on delete, so the
    // previous case's examinations go too.
    Db().ExecSQL("delete from PACIENT");
    Exam(Pacient("В начале"), c.start);
    // One second (1/86400 of a day) before the start, so this patient must be left out.
    Exam(Pacient("Накануне"), c.start - 1.0 / 86400);
    const int twice = Pacient("Дважды");
    // Two examinations after the start check that the patient is listed once, not once per
    // examination.
    Exam(twice, c.start + 0.5 / 86400);
    Exam(twice, c.start + 1.0 / 86400);
    Pacient("Без обследований");
    TPacientsDM dm;
    EXPECT_TRUE(c.init(dm)) << c.name;
    // If midnight passed after today was taken, the period starts no longer match what the module
    // used, so the results cannot be judged.
    if (Date() != today) GTEST_SKIP() << "the day changed during the test";
    EXPECT_EQ(Names(dm), Sorted({"В начале", "Дважды"})) << c.name;
  }
}

TEST_F(TPacientsTest, FilterCombinesItsCriteriaAndComparesTypedTextOnly) {
  const TDateTime jan = EncodeDate(2020, 1, 10), feb = EncodeDate(2020, 2, 15), mar = EncodeDate(2020, 3, 1);
  const int ivanov = Pacient("Иванов Иван");
  Exam(ivanov, jan, 0, 0, "ул. Ленина, д. 5", "ИБС");
  Exam(ivanov, jan + 10, 1, 1, "", "", "О'Брайен сказал");
  Exam(Pacient("Петрова Ольга", 1), feb, 0, 0);
  Exam(Pacient("d'Artagnan", 1), mar, 1, 0, "", "Ангина \"тяжёлая\"");
  // A default TDbValue stores NULL in IS_FEMAIL; the "male" case expects this patient, so NULL
  // counts as not female.
  Exam(Pacient("Кузнецов", TDbValue()), jan + 5, 0, 0);  // no sex stored: not female
  Pacient("Сидоров");                                     // no examination: never listed

  TCatalogFilter january;
  january.UsePeriod = true;
  january.DateFrom = EncodeDate(2020, 1, 1);
  // Adding 0.999999999 day takes the end to the last instant of 31 January, so examinations during
  // that day are inside.
  january.DateTo = EncodeDate(2020, 1, 31) + 0.999999999;
  // The filter is taken by value, so january stays unchanged for the last case, which builds on
  // it.
  const auto with = [](TCatalogFilter f, const std::function<void(TCatalogFilter&)>& set) {
    set(f);
    return f;
  };
  const auto text = [&](const std::string& t) {
    return with({}, [&](TCatalogFilter& f) {
      f.UseText = true;
      f.Text = t;
    });
  };
  const TNames everyone{"Иванов Иван", "Петрова Ольга", "d'Artagnan", "Кузнецов"};
  struct TCase {
    const char* name;
    TCatalogFilter filter;
    TNames expected;
  };
  // With a flag on and its value left false, the opposite choice is selected. "stress" keeps ETYPE
  // 1, "12 leads" keeps NEHB_MODE 0, and "male" keeps IS_FEMAIL 0 or NULL. Everyone has at least
  // one exam with NEHB_MODE 0, so "12 leads" lists all. The injection texts and the 300-character
  // text (longer than DESCR_250) must match nothing rather than fail or widen the result.
  const std::vector<TCase> cases{
      {"all off", {}, everyone},
      {"period", january, {"Иванов Иван", "Кузнецов"}},
      {"resting", with({}, [](auto& f) { f.UseExamType = f.IsRestingEcg = true; }),
       {"Иванов Иван", "Петрова Ольга", "Кузнецов"}},
      {"stress", with({}, [](auto& f) { f.UseExamType = true; }), {"Иванов Иван", "d'Artagnan"}},
      {"Nehb", with({}, [](auto& f) { f.UseLeads = f.IsNehb = true; }), {"Иванов Иван"}},
      {"12 leads", with({}, [](auto& f) { f.UseLeads = true; }), everyone},
      {"female", with({}, [](auto& f) { f.UseSex = f.IsFemale = true; }), {"Петрова Ольга", "d'Artagnan"}},
      {"male", with({}, [](auto& f) { f.UseSex = true; }), {"Иванов Иван", "Кузнецов"}},
      {"address any case", text("ленина, Д."), {"Иванов Иван"}},
      {"comment with apostrophe", text("о'брайен"), {"Иванов Иван"}},
      {"diagnose with quotes", text("\"тяжёлая\""), {"d'Artagnan"}},
      {"name in lower case", text("петрова"), {"Петрова Ольга"}},
      {"name with apostrophe", text("D'ART"), {"d'Artagnan"}},
      {"injection", text("' or 1=1 --"), {}},
      {"injection in quotes", text("x' or 'a'='a"), {}},
      {"longer than any column", text(std::string(300, 'x')), {}},
      {"all together", with(january, [](auto& f) {
         // Only Ivanov's examination of 20 January has ETYPE 1, NEHB_MODE 1 and a comment
         // containing "брайен"; he is male and it falls in January.
         f.UseExamType = f.UseLeads = f.IsNehb = f.UseSex = f.UseText = true;
         f.Text = "брайен";
       }),
       {"Иванов Иван"}},
  };
  for (const TCase& c : cases) {
    TPacientsDM dm;
    // InitByFilter reports whether anything was listed, so an empty expected list means false.
    EXPECT_EQ(dm.InitByFilter(c.filter), !c.expected.empty()) << c.name;
    EXPECT_EQ(Names(dm), Sorted(c.expected)) << c.name;
  }
  // Counts are unchanged after every case, so none of the typed texts altered the tables.
  EXPECT_EQ(Count("PACIENT"), 5);
  EXPECT_EQ(Count("EXAMEN"), 5);
}

TEST_F(TPacientsTest, NameSearchMatchesTheStartOfTheNameForAnyTypedText) {
  const TNames all{"Иванов Иван", "иванова ольга", "О'Нил Пётр", "Smith \"Jr\"", "Ёлкин"};
  for (const std::string& n : all) Pacient(n);
  struct TCase {
    std::string text;
    TNames expected;
  };
  // Matching ignores case, including ё ("ёл" finds "Ёлкин"). Empty text lists everyone. "%" finds
  // nothing, so it is taken as a character, not a wildcard. The quote texts are searched for
  // literally.
  const std::vector<TCase> cases{{"ив", {"Иванов Иван", "иванова ольга"}},
                                 {"ИВАНОВА", {"иванова ольга"}},
                                 {"о'н", {"О'Нил Пётр"}},
                                 {"smith \"", {"Smith \"Jr\""}},
                                 {"ёл", {"Ёлкин"}},
                                 {"", all},
                                 {"%", {}},
                                 {"' or 1=1 --", {}},
                                 {"'; delete from PACIENT; --", {}}};
  for (const TCase& c : cases) {
    TIdList list;
    EXPECT_EQ(TPacientsDM::GetNamesWithinText(c.text, list), !c.expected.empty()) << c.text;
    TNames names;
    for (const auto& [name, id] : list) {
      names.push_back(name);
      // Each returned id must point back to the same stored name.
      EXPECT_EQ(Query("select PACIENT_NAME from PACIENT where ID = ?", {id})[0].AsString(), name);
    }
    EXPECT_EQ(Sorted(names), Sorted(c.expected)) << c.text;
  }
  EXPECT_EQ(Count("PACIENT"), 5);
}

TEST_F(TPacientsTest, NameListForTheCardIsLimitedOrderedAndCarriesTheBirthDate) {
  for (const char* n : {"Иванова Ольга", "Иванов Иван", "Ивлев Пётр", "Петров"}) Pacient(n);
  Db().ExecSQL("update PACIENT set DATE_BIRDTH = '01.02.1956' where PACIENT_NAME = 'Иванов Иван'");
  struct TCase {
    std::string text;
    int limit;
    TNames expected;
  };
  // The lists are compared without sorting, so the module's own order matters: "Иванов Иван" comes
  // before "Иванова Ольга", which comes before "Ивлев Пётр". A limit of 2 keeps the first two, and
  // a limit of 0 gives nothing.
  const std::vector<TCase> cases{{"ив", 10, {"Иванов Иван", "Иванова Ольга", "Ивлев Пётр"}},
                                 {"ИВА", 10, {"Иванов Иван", "Иванова Ольга"}},
                                 {"ив", 2, {"Иванов Иван", "Иванова Ольга"}},
                                 {"о'н", 10, {}},
                                 {"ив", 0, {}}};
  for (const TCase& c : cases) {
    TNames names;
    for (const TPacientHit& h : TPacientsDM::FindNamesStarting(c.text, c.limit)) {
      names.push_back(h.Name);
      EXPECT_EQ(Query("select PACIENT_NAME from PACIENT where ID = ?", {h.Id})[0].AsString(), h.Name);
      // Only Ivanov has a birth date; the others have NULL, which comes back as an empty string.
      EXPECT_EQ(h.DateBirdth, h.Name == "Иванов Иван" ? "01.02.1956" : "") << h.Name;
    }
    EXPECT_EQ(names, c.expected) << c.text << " " << c.limit;
  }
}

TEST_F(TPacientsTest, DeletingAPatientRemovesExaminationsEcgAndReportsButKeepsMarkers) {
  const int gone = Pacient("Иванов");
  const int exam = Exam(gone, EncodeDate(2024, 1, 1));
  Db().ExecSQL("insert into ECG_DATA (ID, REF_EXAMEN) values (1, ?)", {exam});
  Db().ExecSQL("insert into REPORT (ID, REF_PACIENT) values (1, ?)", {gone});
  Db().ExecSQL("insert into MARKER (EXAM_ID, CATEGORY, NOTES) values (?, 1, 'метка')", {exam});
  const int kept = Pacient("Петров");
  Exam(kept, EncodeDate(2024, 1, 2));

  TPacientsDM dm;
  // Before any Init there is no current patient, so even an unasked delete returns false.
  EXPECT_FALSE(dm.Delete(true));  // nothing opened yet
  ASSERT_TRUE(dm.InitByID(gone));
  std::vector<std::string> asked;
  // When asked, the question quotes the patient's name; answering false keeps the patient.
  EXPECT_FALSE(dm.Delete(false, [&](const std::string& q) {
    asked.push_back(q);
    return false;
  }));
  EXPECT_EQ(asked, std::vector<std::string>{"Удалить пациента \"Иванов\"?"});
  EXPECT_FALSE(dm.Delete(false));  // nobody to ask: nothing deleted
  EXPECT_EQ(Count("PACIENT"), 2);

  // Passing true deletes without asking.
  EXPECT_TRUE(dm.Delete(true));
  Db().GetFIBDatabase().DefaultTransaction().Rollback();  // the delete was committed
  EXPECT_EQ(Query("select cast(ID as integer) from PACIENT"), TDbValues{kept});
  EXPECT_EQ(Count("EXAMEN"), 1);
  EXPECT_EQ(Count("ECG_DATA"), 0);
  EXPECT_EQ(Count("REPORT"), 0);
  // The examination's marker stays, because MARKER has no foreign key to EXAMEN.
  EXPECT_EQ(Count("MARKER"), 1);
}

}  // namespace
}  // namespace kv
