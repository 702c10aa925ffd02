// Backup, restore, validation and optimisation through the services of the engine on this
// computer, and the names of multi-file databases and archives.
#include <gtest/gtest.h>

#include <filesystem>

#include "db_testing.h"
#include "kv_fileutils.h"

namespace kv {
namespace {

using testing::TDbTest;

TEST(CreateFileNameByFileNumber, NumbersPartsWithTwoDigits) {
  const std::vector<std::pair<int, std::string>> cases{
      {0, "/data/base.fdb"}, {1, "/data/base_01.fdb"}, {12, "/data/base_12.fdb"}, {100, "/data/base_00.fdb"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(TKvDb::CreateFileNameByFileNumber("/data/base.fdb", n), name);
  // Relative names are made absolute first.
  const std::string rel = TKvDb::CreateFileNameByFileNumber("arch.fbkp", 2);
  EXPECT_EQ(rel, TFileUtils::ToFullName("arch_02.fbkp"));
}

TEST(BackupFileList, SplitsIntoPartsOf512MiB) {
  // 1288490189 bytes / 536870912 (512 MiB) = 2.4, so there are three parts: two sized 536870912
  // and a last one listed with 0. Exactly 512 MiB, less, or 0 gives one entry.
  const auto big = TKvDb::BackupFileList("/a/name.fbkp", 1288490189);  // 1.2 GiB
  ASSERT_EQ(big.size(), 3u);
  EXPECT_EQ(big[0], (std::pair<std::string, int64_t>{"/a/name.fbkp", 536870912}));
  EXPECT_EQ(big[1], (std::pair<std::string, int64_t>{"/a/name_01.fbkp", 536870912}));
  EXPECT_EQ(big[2], (std::pair<std::string, int64_t>{"/a/name_02.fbkp", 0}));
  EXPECT_EQ(TKvDb::BackupFileList("/a/name.fbkp", 1000).size(), 1u);
  EXPECT_EQ(TKvDb::BackupFileList("/a/name.fbkp", 0).size(), 1u);  // files not visible here
  EXPECT_EQ(TKvDb::BackupFileList("/a/name.fbkp", 536870912).size(), 1u);
}

TEST_F(TDbTest, BackupRestoreAndValidateKeepTheData) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Архивный')");
  Db().Close();
  std::vector<std::string> lines;
  const std::string archive = FDir.File("copy.fbkp");
  TKvDb::BackupDatabase(FFile, archive, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(std::filesystem::exists(archive));
  // The service runs verbosely and passes each line of its report to the callback.
  EXPECT_GT(lines.size(), 10u) << "verbose service output";

  const std::string restored = FDir.File("restored.fdb");
  lines.clear();
  TKvDb::RestoreDatabase(archive, restored, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_GT(lines.size(), 10u);
  // A part numbered _01 must not exist after the restore.
  EXPECT_FALSE(std::filesystem::exists(TKvDb::CreateFileNameByFileNumber(restored, 1)))
      << "the database is restored into one file";
  TKvDb::Validate(restored, {});

  Db().ConnString().SetSerializedConnString("Location=" + restored);
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Архивный"});
  // The seed data came through the archive too: 26 stress-program steps.
  EXPECT_EQ(Query("select count(*) from STRESS_PROGRAM_STEP"), TDbValues{26});
  // Restoring over an existing database replaces it.
  Db().Close();
  Db().ConnString().SetSerializedConnString("Location=" + FFile);
  ASSERT_TRUE(Db().Open());
  Db().ExecSQL("delete from DOCTOR");
  Db().Close();
  // Restoring over the file brings back the row deleted just before.
  TKvDb::RestoreDatabase(archive, FFile, {});
  ASSERT_TRUE(Db().Open());
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Архивный"});
}

TEST_F(TDbTest, ServiceErrorsRaise) {
  // A missing database raises EKvDatabase. A missing archive raises EKvException (the test accepts
  // this wider type). Five thousand bytes of junk raise EKvDatabase.
  EXPECT_THROW(TKvDb::BackupDatabase(FDir.File("none.fdb"), FDir.File("x.fbkp"), {}), EKvDatabase);
  EXPECT_THROW(TKvDb::RestoreDatabase(FDir.File("none.fbkp"), FDir.File("y.fdb"), {}), EKvException);
  FDir.Write("junk.fbkp", std::string(5000, 'j'));
  EXPECT_THROW(TKvDb::RestoreDatabase(FDir.File("junk.fbkp"), FDir.File("z.fdb"), {}), EKvDatabase);
}

TEST_F(TDbTest, OptimisationRebuildsTheOpenDatabaseAndRemovesItsArchive) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Оптимизация')");
  std::vector<std::string> steps, validation;
  // The first callback receives the validation report and the second the step messages checked
  // below.
  TKvDb::CompressDatabase(FFile, [&](const std::string& l) { validation.push_back(l); },
                          [&](const std::string& l) { steps.push_back(l); });
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps.front(), "Оптимизация базы данных запущена на выполнение");
  EXPECT_EQ(steps[1], "Выполняю проверку структуры БД на наличие ошибок..");
  EXPECT_EQ(steps.back(), "Оптимизация базы данных успешно завершена");
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Приступаю к упаковке.."), steps.end());
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Приступаю к распаковке.."), steps.end());
  // Only the database remains in the folder (with the configuration).
  for (const auto& e : std::filesystem::directory_iterator(FDir.Path()))
    EXPECT_NE(e.path().extension(), ".fbkp") << e.path();
  // The test's connection is open again after the rebuild and sees the row written before it.
  EXPECT_TRUE(Db().GetConnected());
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Оптимизация"});
}

}  // namespace
}  // namespace kv
