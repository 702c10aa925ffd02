// The stored report of an examination: the newest report of its kind for the patient printed after
// the examination was made and before the patient's next examination of that kind.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "dmReports.h"

namespace kv {
namespace {

class StoredExamReportTest : public testing::TDbTest {
 protected:
  TDateTime At(int hour) { return EncodeDate(2026, 3, 2) + EncodeTime(hour, 0, 0, 0); }
  int32_t Exam(int32_t pacient, int etype, int hour) {
    const int32_t id = Db().GetGenID("GEN_EXAMEN");
    Db().ExecSQL(
        "insert into EXAMEN (ID, DATE_CREATE, ETYPE, REF_PACIENT, REF_DOCTOR, LOCKED) values (?, ?, ?, ?, ?, "
        "1)",
        {id, At(hour), etype, pacient, FDoctor});
    return id;
  }
  int32_t FDoctor = 0;
  int32_t Report(int32_t pacient, int etype, int hour) {
    const int32_t id = Db().GetGenID("GEN_REPORT");
    Db().ExecSQL("insert into REPORT (ID, ETYPE, DATE_CREATE, REF_PACIENT) values (?, ?, ?, ?)",
                 {id, etype, At(hour), pacient});
    return id;
  }
};

TEST_F(StoredExamReportTest, TheNewestReportOfItsKindBeforeTheNextExamination) {
  const int32_t first = testing::AddExam(1);
  const int32_t pacient = Query("select REF_PACIENT from EXAMEN where ID=?", {first}).at(0).AsInteger();
  FDoctor = Query("select REF_DOCTOR from EXAMEN where ID=?", {first}).at(0).AsInteger();
  const int32_t other = Query("select max(ID) from PACIENT").at(0).AsInteger() + 100;
  Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (?, 'Другой')", {other});
  const int32_t stress9 = Exam(pacient, 1, 9), rest10 = Exam(pacient, 0, 10), stress12 = Exam(pacient, 1, 12),
                stress15 = Exam(pacient, 1, 15);
  Report(pacient, 1, 8);                      // before any of them
  const int32_t r9a = Report(pacient, 1, 9);  // printed twice: the newer counts
  const int32_t r9b = Report(pacient, 1, 11);
  const int32_t r10 = Report(pacient, 0, 11);  // the resting one's
  Report(other, 1, 13);                        // another patient's
  const int32_t r12 = Report(pacient, 1, 13);
  (void)r9a;
  struct TCase {
    int32_t Exam;
    std::optional<int32_t> Report;
  };
  for (const TCase& c : {TCase{stress9, r9b}, TCase{rest10, r10}, TCase{stress12, r12},
                         TCase{stress15, std::nullopt}, TCase{-5, std::nullopt}}) {
    EXPECT_EQ(FindStoredExamReport(c.Exam), c.Report) << "examination " << c.Exam;
  }
}

}  // namespace
}  // namespace kv
