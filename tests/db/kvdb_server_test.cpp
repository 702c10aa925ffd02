// Through a real Firebird server: a remote connection with the user and the stored password, and
// backup, restore and validation by the server's services. ctest starts the server before these
// tests (scripts/fbserver.sh, fixture "fbserver"); the build names it ("host/port") and a folder it
// may write, and the environment variables of the same names override them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db_testing.h"
#include "kv_ehandler.h"

namespace kv {
namespace {

class TServerTest : public testing::TDbConfigTest {
 protected:
  void SetUp() override {
    const char* server = std::getenv("KALVO_FB_SERVER");
    const char* data = std::getenv("KALVO_FB_SERVER_DATA");
    if (server == nullptr) server = KALVO_FB_SERVER;
    if (data == nullptr) data = KALVO_FB_SERVER_DATA;
    TDbConfigTest::SetUp();
    FServer = server;
    FData = data;
    const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    FFile = FData + "/" + tag + ".fdb";
    Clean();
  }
  void TearDown() override {
    TDbConfigTest::TearDown();
    Clean();
  }
  void Clean() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(FData, ec)) {
      const std::string stem = e.path().stem().string();
      const std::string tag = std::filesystem::path(FFile).stem().string();
      if (stem.rfind(tag, 0) == 0) std::filesystem::remove(e.path(), ec);
    }
  }
  // The serialised remote string as the settings window would store it.
  std::string Remote(const std::string& file, const std::string& password) {
    TFbConnString cs;
    cs.SetIsLocal(false);
    cs.SetProtocol(0);
    cs.SetServerName(FServer);
    cs.SetDbFileName(file);
    cs.SetUserName("SYSDBA");
    cs.SetPassword(password);
    return cs.GetSerializedConnString();
  }

  std::string FServer, FData, FFile;
};

TEST_F(TServerTest, RemoteDatabaseIsCreatedOpenedAndRefusesAWrongPassword) {
  TKvDb::CreateDatabase(FServer + ":" + FFile);
  TKvDb& db = TKvDb::CreateThreadConn();
  const std::string serialized = Remote(FFile, gKVConfig->GetDbDefaultPassword());
  EXPECT_EQ(serialized.find(gKVConfig->GetDbDefaultPassword()), std::string::npos) << "password enciphered";
  db.ConnString().SetSerializedConnString(serialized);
  ASSERT_TRUE(db.Open());
  db.ExecSQL("insert into DOCTOR (ID, NAME) values (?, ?)", {db.GetGenID("GEN_DOCTOR"), "Удалённый"});
  TDbValues rows;
  db.Cmd().SetupExecSQL("select NAME, cast(ID as integer) from DOCTOR");
  db.Cmd().Open({}, &rows);
  EXPECT_EQ(rows, (TDbValues{"Удалённый", 1}));
  db.Close();

  std::string shown;
  TEHandler::SetMessageSink([&](const std::string& text) { shown = text; });
  db.ConnString().SetSerializedConnString(Remote(FFile, "wrong"));
  EXPECT_FALSE(db.Open());
  TEHandler::SetMessageSink(nullptr);
  EXPECT_NE(shown.find("Ошибка! Подключение к базе данных не завершено."), std::string::npos);
  EXPECT_EQ(shown.find("wrong"), std::string::npos) << "no password in the message";
}

TEST_F(TServerTest, BackupRestoreAndValidationRunOnTheServer) {
  const std::string location = FServer + ":" + FFile;
  TKvDb::CreateDatabase(location);
  {
    TKvDb& db = TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString(Remote(FFile, gKVConfig->GetDbDefaultPassword()));
    ASSERT_TRUE(db.Open());
    db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Сервер')");
    TKvDb::DestroyThreadConn();
  }
  const std::string archive = FData + "/" + std::filesystem::path(FFile).stem().string() + "_copy.fbkp";
  std::vector<std::string> lines;
  TKvDb::BackupDatabase(location, archive, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_FALSE(lines.empty());

  const std::string restored = FData + "/" + std::filesystem::path(FFile).stem().string() + "_restored.fdb";
  lines.clear();
  TKvDb::RestoreDatabase(archive, FServer + ":" + restored, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(lines.empty());
  lines.clear();
  TKvDb::Validate(FServer + ":" + restored, [&](const std::string& l) { lines.push_back(l); });

  TKvDb& db = TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString(Remote(restored, gKVConfig->GetDbDefaultPassword()));
  ASSERT_TRUE(db.Open());
  TDbValues rows;
  db.Cmd().SetupExecSQL("select PACIENT_NAME from PACIENT");
  db.Cmd().Open({}, &rows);
  EXPECT_EQ(rows, TDbValues{"Сервер"});
  // The server holds the restored file: this process cannot open it beside the server.
  TFbDatabase direct;
  direct.DBName = restored;
  EXPECT_THROW(direct.Open(), EKvDatabase);
}

}  // namespace
}  // namespace kv
