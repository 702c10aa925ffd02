// The doctors module on a real database: the default doctor of an empty list, names compared
// without regard to case, the doctor of a new examination found or created, and the check that
// keeps a doctor named by examinations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_testing.h"
#include "dmDoctors.h"

namespace kv {
namespace {

class TDoctorsTest : public testing::TDbTest {
 protected:
  int Count() { return static_cast<int>(Query("select count(*) from DOCTOR")[0].AsInt64()); }
};

TEST_F(TDoctorsTest, EmptyTableListsTheDefaultDoctorOnlyOnce) {
  TIdList list;
  ASSERT_TRUE(TDoctorDM::GetDoctorsList(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, "Доктор Н.Н.");
  TIdList again{{"старое", 99}};
  ASSERT_TRUE(TDoctorDM::GetDoctorsList(again));
  EXPECT_EQ(again, list);
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Доктор Н.Н."});
}

TEST_F(TDoctorsTest, NamesAreFoundWithoutRegardToCase) {
  TDoctorDM dm;
  EXPECT_FALSE(dm.InitByAll());
  const int def = dm.AppendNewDoctor("Доктор Н.Н.");
  const int alyoshin = dm.AppendNewDoctor("Алёшин А.А.");
  const int smith = dm.AppendNewDoctor("Smith J.");
  ASSERT_TRUE(dm.InitByAll());
  struct TCase {
    const char* name;
    int expected;
  };
  for (const TCase& c : std::vector<TCase>{{"ДОКТОР Н.Н.", def},
                                           {"доктор н.н.", def},
                                           {"АЛЁШИН А.А.", alyoshin},
                                           {"Алешин А.А.", -1},  // е is not ё
                                           {"SMITH j.", smith},
                                           {"Доктор", -1}}) {
    EXPECT_EQ(dm.NameToId(c.name), c.expected) << c.name;
  }

  // The doctor of a new examination: an existing one in other capitals, or a new one once.
  TDoctorDM exam;
  EXPECT_EQ(exam.SureDocExists("алёшин а.а."), alyoshin);
  EXPECT_FALSE(exam.DS().Active());
  const int added = exam.SureDocExists("Петров П.П.");
  EXPECT_EQ(TDoctorDM().SureDocExists("ПЕТРОВ П.П."), added);
  EXPECT_EQ(Query("select NAME from DOCTOR where ID = ?", {added}), TDbValues{"Петров П.П."});
  EXPECT_EQ(Count(), 4);
}

TEST_F(TDoctorsTest, FormStatementsEditDeleteAndRefuseADoctorNamedByExaminations) {
  Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
  TDoctorDM dm;
  EXPECT_FALSE(dm.CanDelete());  // nothing open
  const int busy = dm.AppendNewDoctor("Занятой");
  const int idle = dm.AppendNewDoctor("Свободный");
  Db().ExecSQL("insert into EXAMEN (ID, REF_DOCTOR, REF_PACIENT) values (1, ?, 1)", {busy});
  ASSERT_TRUE(dm.InitByAll());

  ASSERT_TRUE(dm.DS().Locate("ID", busy));
  EXPECT_FALSE(dm.CanDelete());
  ASSERT_TRUE(dm.DS().Locate("ID", idle));
  EXPECT_TRUE(dm.CanDelete());
  dm.DS().Edit();
  dm.DS().SetValue("TITLE", "кардиолог");
  dm.DS().Post();
  EXPECT_EQ(Query("select NAME, TITLE from DOCTOR where ID = ?", {idle}), (TDbValues{"Свободный", "кардиолог"}));
  dm.DS().Delete();
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Занятой"});
}

}  // namespace
}  // namespace kv
