// The database page's procedures on real embedded databases: a new database never replaces the
// open one, restore into the open database with its safety copy, and the optimisation that keeps
// the database and the connection whatever happens.
#include <gtest/gtest.h>

#include <filesystem>

#include "../db/db_testing.h"
#include "kv_exceptions.h"
#include "uDbSetup.h"

namespace kv {
namespace {

using testing::TDbTest;
namespace fs = std::filesystem;

class DbSetupTest : public TDbTest {
 protected:
  int Doctors() { return Query("select count(*) from DOCTOR").at(0).AsInteger(); }
};

TEST_F(DbSetupTest, TheOpenDatabaseIsFoundUnderAnyNameOfItsFile) {
  fs::create_directories(FDir.File("sub"));
  fs::create_symlink(FFile, FDir.File("link.fdb"));
  for (const std::string& name : {FFile, FDir.File("sub/../test.fdb"), FDir.File("link.fdb")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CheckNewDatabaseTarget(name), TNewDbTarget::OpenDatabase);
  }
  // Text that differs only in case names another file here.
  EXPECT_EQ(CheckNewDatabaseTarget(FDir.File("TEST.fdb")), TNewDbTarget::Free);
  testing::WriteBytes(FDir.File("other.fdb"), "x");
  EXPECT_EQ(CheckNewDatabaseTarget(FDir.File("other.fdb")), TNewDbTarget::Exists);

  TFbConnString conn;
  EXPECT_THROW(CreateNewDatabase(conn, FDir.File("sub/../test.fdb")), EKvException);
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Остался')");
  EXPECT_EQ(Doctors(), 1);
}

TEST_F(DbSetupTest, ANewDatabaseReplacesAnAgreedFile) {
  const std::string file = FDir.File("old.fdb");
  testing::WriteBytes(file, "not a database");
  TFbConnString conn;
  CreateNewDatabase(conn, file);
  TFbDatabase db;
  db.DBName = file;
  db.Password = TKvDb::AdminPassword();
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.Close();
}

TEST_F(DbSetupTest, RestoreIntoTheOpenDatabaseKeepsWorkingOnIt) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Архивный')");
  const std::string archive = FDir.File("a.fbkp");
  TKvDb::BackupDatabase(FFile, archive);
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (2, 'Позже')");
  // A file beside it that only looks like a part of a multi-file database.
  const std::string neighbour = TKvDb::CreateFileNameByFileNumber(FFile, 1);
  testing::WriteBytes(neighbour, "someone else's");

  std::vector<std::string> lines;
  fs::create_directories(FDir.File("sub"));
  RestoreToFile(archive, FDir.File("sub/../test.fdb"), [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);
  EXPECT_EQ(lines.front(), "Восстановление базы данных из архива запущено");
  EXPECT_EQ(lines.back(), "Восстановлени успешно завершено");
  EXPECT_TRUE(fs::exists(neighbour)) << "an unrelated file was deleted";
}

TEST_F(DbSetupTest, AFailedRestorePutsTheOpenDatabaseBack) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Исходный')");
  const std::string broken = FDir.File("broken.fbkp");
  testing::WriteBytes(broken, std::string(4096, 'z'));
  std::vector<std::string> lines;
  EXPECT_ANY_THROW(RestoreToFile(broken, FFile, [&](const std::string& l) { lines.push_back(l); }));
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);
  EXPECT_EQ(lines.back(), "База данных была возвращена в исходное состояние");
}

TEST_F(DbSetupTest, AFailedOptimisationLeavesTheDatabaseAndTheConnection) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Сохраненный')");
  const std::string location = Db().ConnString().GetConnString();
  // The restore step fails: the service is never reached.
  auto failing = [](const std::string& line) {
    if (line == "Приступаю к распаковке..") throw EKvException("forced failure");
  };
  EXPECT_THROW(TKvDb::CompressDatabase(location, {}, failing), EKvException);
  ASSERT_TRUE(Db().GetConnected()) << "the connection was left closed";
  EXPECT_EQ(Doctors(), 1);
  bool archiveKept = false;
  for (const auto& e : fs::directory_iterator(FDir.Path())) archiveKept |= e.path().extension() == ".fbkp";
  EXPECT_TRUE(archiveKept);

  // And a successful one keeps the data and removes its archive.
  for (const auto& e : fs::directory_iterator(FDir.Path()))
    if (e.path().extension() == ".fbkp") fs::remove(e.path());
  std::vector<std::string> lines;
  TKvDb::CompressDatabase(location, {}, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);
  EXPECT_EQ(lines.back(), "Оптимизация базы данных успешно завершена");
  for (const auto& e : fs::directory_iterator(FDir.Path())) EXPECT_NE(e.path().extension(), ".fbkp");
}

}  // namespace
}  // namespace kv
