// The end of the program during a recording (the main window closed, a termination signal): the
// recording stops, the background writer stores everything it held, and only then do the database
// engine and the log go. Run in a copy of this test program in a folder of its own, where the
// configuration and the log are written, as the real program's are.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../model/recording_testing.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_cp1251.h"
#include "kv_globals.h"
#include "uActiveRecordings.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace kv {
namespace {

// The child: what the program does from start-up to its end, with a recording running at the end.
TEST(ShutdownChild, RecordsUntilTheProgramEnds) {
  const char* base = std::getenv("KALVO_SHUTDOWN_CHILD_DB");
  if (base == nullptr) GTEST_SKIP() << "run by ProgramShutdown only";
  CreateGlobalObjects();
  TKvDb& db = TKvDb::GetThreadConn();
  db.ConnString().SetSerializedConnString(std::string("Location=") + base);
  ASSERT_TRUE(db.Open());
  TBackgrDbWrited::SureOpened();
  testing::TRecording recording;
  auto registration = TActiveRecordings::Add("ЭКГ покоя", recording.Storage(), [&] { recording.StopSource(); });
  while (recording.Fed() < 6000) std::this_thread::sleep_for(10ms);
  DestroyGlobalObjects();
  std::ofstream(std::string(base) + ".fed") << recording.Fed();
}

std::string ReadUtf8(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return Cp1251ToUtf8(ss.str());
}

TEST(ProgramShutdown, ARecordingRunningAtTheEndIsStoppedAndStoredBeforeTheEngineGoes) {
  const fs::path dir = fs::temp_directory_path() / ("kalvo-shutdown-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path program = dir / "kalvo_app_tests";
  fs::copy_file("/proc/self/exe", program);
  const std::string base = (dir / "base.fdb").string();
  TKVConfig config((dir / "parent.ini").string());
  gKVConfig = &config;
  TKvDb::CreateDatabase(base);
  {
    TKvDb& db = TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + base);
    ASSERT_TRUE(db.Open());
    db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
    db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
    db.ExecSQL("insert into EXAMEN (ID, ETYPE, REF_DOCTOR, REF_PACIENT) values (1, 0, 1, 1)");
    db.Close();
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KALVO_SHUTDOWN_CHILD_DB", base.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), "--gtest_filter=ShutdownChild.*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  int64_t fed = -1;
  std::ifstream(base + ".fed") >> fed;
  ASSERT_GT(fed, 0);
  TKvDb& db = TKvDb::GetThreadConn();
  ASSERT_TRUE(db.Open());
  TDbValues ids;
  db.Cmd().SetupExecSQL("select ID from ECG_DATA order by ID");
  db.Cmd().Open({}, &ids);
  std::vector<int32_t> list;
  for (const TDbValue& id : ids) list.push_back(id.AsInteger());
  EXPECT_EQ(testing::CheckStream(list), fed) << "every sample received is stored";
  TKvDb::DestroyThreadConn();
  gKVConfig = nullptr;

  const std::string log = ReadUtf8(dir / "kalvo_app_tests.log");
  EXPECT_NE(log.find("Завершение записи [ЭКГ покоя] при закрытии программы"), std::string::npos) << log;
  EXPECT_EQ(log.find("\tERR:"), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kv
