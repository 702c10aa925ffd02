// Stored reports and examination markers on a real database: any bytes stored and read back, the
// report numbers, the delete questions, and markers kept per examination and category in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db_testing.h"
#include "dmMarkers.h"
#include "dmReports.h"
#include "kv_datetime.h"

namespace kv {
namespace {

// SetUp adds patients 1 and 2 because every report written here refers to one of them through
// REF_PACIENT.
class TReportsTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Первый')");
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (2, 'Второй')");
  }
};

TEST_F(TReportsTest, AnyBytesAreStoredAndReadBack) {
  std::string noise(300000, '\0');
  // A fixed seed makes the 300000 bytes the same on every run.
  std::mt19937 gen(7);
  for (char& c : noise) c = static_cast<char>(gen());
  // The explicit length 7 keeps the leading NUL, which a plain C-string would cut off. The set
  // covers control bytes, 0xFF, CR LF, quotes, a large blob and empty content.
  const std::vector<std::string> contents{std::string("\0\x01\xFF\r\n'\"", 7), noise, ""};
  for (size_t i = 0; i < contents.size(); ++i) {
    const TDateTime before = Now();
    // ETYPE alternates 0, 1, 0 with i % 2.
    const int id = TReportDM::Save(TEntityReport(2, static_cast<uint8_t>(i % 2), contents[i]));
    const TDateTime after = Now();
    Db().GetFIBDatabase().DefaultTransaction().Rollback();  // stored with a commit of its own
    const TDbValues row = Query("select ETYPE, REF_PACIENT, DATE_CREATE from REPORT where ID = ?", {id});
    ASSERT_EQ(row.size(), 3u) << i;
    EXPECT_EQ(row[0].AsInt64(), static_cast<int64_t>(i % 2));
    EXPECT_EQ(row[1].AsInt64(), 2);
    EXPECT_GE(row[2].AsDouble(), before - 1e-6);
    EXPECT_LE(row[2].AsDouble(), after + 1e-6);
    // Loading empty content returns false but still replaces the old text with "". A missing id,
    // checked after the loop, leaves the string as it was.
    std::string loaded = "previous";
    EXPECT_EQ(TReportDM::Load(id, loaded), !contents[i].empty()) << i;
    EXPECT_EQ(loaded, contents[i]) << i;
  }
  std::string untouched = "previous";
  EXPECT_FALSE(TReportDM::Load(12345, untouched));
  EXPECT_EQ(untouched, "previous");
}

TEST_F(TReportsTest, ReportNumbersAndStoredIdsComeFromOneGenerator) {
  const int first = TReportDM::GetNextRUID();
  const int stored = TReportDM::Save(TEntityReport(1, 0, "x"));
  // GetNextRUID draws from the same generator as Save, so the value it takes is never reused. Save
  // gets the next value and the call after that gets the one beyond.
  EXPECT_EQ(stored, first + 1);
  EXPECT_EQ(TReportDM::GetNextRUID(), first + 2);
}

TEST_F(TReportsTest, DeleteAsksByTypeAndDateThenCommits) {
  const TDateTime when = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 59, 0);
  Db().ExecSQL("insert into REPORT (ID, ETYPE, DATE_CREATE, REF_PACIENT) values (1, 0, ?, 1)", {when});
  Db().ExecSQL("insert into REPORT (ID, ETYPE, DATE_CREATE, REF_PACIENT) values (2, 1, ?, 1)", {when});
  Db().ExecSQL("insert into REPORT (ID, ETYPE, DATE_CREATE, REF_PACIENT) values (3, 0, ?, 2)", {when});
  TReportDM dm;
  ASSERT_TRUE(dm.InitForPacient(1));
  EXPECT_EQ(dm.DS().RecordCount(), 2);
  struct TCase {
    int id;
    const char* question;
  };
  // ETYPE 0 is named as an ECG report and ETYPE 1 as a bicycle-ergometer report. The time is shown
  // to the minute (09:05, the 59 seconds dropped) after a \r.
  for (const TCase& c : std::vector<TCase>{{1, "Удалить ЭКГ отчет от\r07.03.2024 09:05 ?"},
                                           {2, "Удалить велоэргометрический отчет от\r07.03.2024 09:05 ?"}}) {
    // Locate makes the record to be deleted the current one.
    ASSERT_TRUE(dm.DS().Locate("ID", c.id));
    std::string asked;
    // Refusing deletes nothing; the second call confirms and deletes the same record.
    EXPECT_FALSE(dm.Delete(false, [&](const std::string& q) {
      asked = q;
      return false;
    }));
    EXPECT_EQ(asked, c.question);
    EXPECT_TRUE(dm.Delete(false, [](const std::string&) { return true; }));
  }
  EXPECT_FALSE(dm.Delete(true));  // the list is empty now
  Db().GetFIBDatabase().DefaultTransaction().Rollback();
  // Only report 3, which belongs to patient 2 and was never listed, remains.
  EXPECT_EQ(Query("select cast(ID as integer) from REPORT"), TDbValues{3});
}

class TMarkersTest : public testing::TDbTest {};

TEST_F(TMarkersTest, MarkersAreLoadedPerExaminationAndCategoryInStoredOrder) {
  const TDateTime t0 = EncodeDate(2024, 5, 6) + EncodeTime(10, 20, 30, 400);
  // The records are saved in an order unlike their times, to check that Load keeps stored order.
  // For exam 7 and category 1 that means saved[0], saved[1] and then saved[4].
  const std::vector<TMarker> saved{{7, 1, t0 + 0.003, t0 + 0.004, "третья по времени"},
                                   {7, 1, t0, t0 + 0.001, "О'Нил \"кавычки\""},
                                   {7, 2, t0, t0, "другая категория"},
                                   {8, 1, t0, t0, "другое обследование"},
                                   {7, 1, t0 + 0.002, t0 + 0.002, ""}};
  for (const TMarker& m : saved) TMarkersDM::Save(m);

  TMarkers list;
  // Load replaces any earlier contents of the list, so the preloaded "прежняя" must be gone.
  list.Add(std::make_unique<TMarker>(1, 1, 0, 0, "прежняя"));
  TMarkersDM::Load(7, 1, list);
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TMarker& want = saved[i == 2 ? 4 : static_cast<size_t>(i)];
    const TMarker& got = list.GetItem(i);
    EXPECT_EQ(got.ExamId, 7);
    EXPECT_EQ(got.Category, 1);
    EXPECT_NEAR(got.BTime, want.BTime, 1e-9) << i;
    EXPECT_NEAR(got.ETime, want.ETime, 1e-9) << i;
    EXPECT_EQ(got.Notes, want.Notes) << i;
  }
  TMarkersDM::Load(7, 2, list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0).Notes, "другая категория");
  // An examination without markers leaves the list empty.
  TMarkersDM::Load(9, 1, list);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kv
