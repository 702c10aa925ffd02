// Runs the real program the way a user does, in a folder of its own, and checks what it leaves
// behind: the log's start and end lines and the configuration written at shut-down.
#include <gtest/gtest.h>

#include "kvDb.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kv_cp1251.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The log and the configuration are in CP1251, so each file is read whole as bytes and turned into
// UTF-8 before the Cyrillic texts of the tests are searched in it.
std::string ReadUtf8(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return kv::Cp1251ToUtf8(ss.str());
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search resumes just past the previous match, so matches never overlap: "aa" in "aaaa"
  // counts 2, not 3.
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// Each test gets a folder named from the process id and the test's name, so parameterised cases
// and parallel runs never share a log or configuration; the program is copied into it so that it
// writes kalvo.log and kalvo.ini there.
class ProgramRun : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kalvo-startup-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    program = dir / "kalvo";
    fs::copy_file(KALVO_PROGRAM, program);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The child runs the program with no arguments on Qt's offscreen platform, so no display is
  // needed; exit code 127 marks a failed exec. A negative pid means the fork failed, which callers
  // assert against.
  pid_t Start() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // Waits until the log holds the text; false after the timeout.
  bool WaitForLog(const std::string& text, std::chrono::seconds timeout) {
    // Polls the whole log every 50 ms until the text appears.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (ReadUtf8(dir / "kalvo.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Returns the exit code, -1 when a signal ended the program, or -2 after the timeout, once the
  // program has been killed and reaped.
  int WaitExit(pid_t pid, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
  }

  fs::path dir, program;
};

struct SignalCase {
  int signal;
  // Signal cases use a delay of 300 ms for the splash and 4000 ms for the main menu.
  std::chrono::milliseconds after;  // after the start lines: during the splash or with the main menu up
};

class ProgramSignals : public ProgramRun, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ProgramSignals, ClosesInOrderWritingEndLineAndConfiguration) {
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  // The "OS info [" line marks that the start lines are written, so the signal's delay counts from
  // a known point.
  ASSERT_TRUE(WaitForLog("OS info [", 60s)) << ReadUtf8(dir / "kalvo.log");
  std::this_thread::sleep_for(GetParam().after);
  ::kill(pid, GetParam().signal);
  ASSERT_EQ(WaitExit(pid, 60s), 0);

  const std::string log = ReadUtf8(dir / "kalvo.log");
  EXPECT_EQ(CountOf(log, "\tINF:0x0000\t[CORE]\tKalvo  - начало работы, версия ["), 1) << log;
  EXPECT_EQ(CountOf(log, "\t[CORE]\tKalvo - завершение работы\r\n"), 1) << log;
  EXPECT_LT(log.find("начало работы"), log.find("завершение работы"));

  const std::string ini = ReadUtf8(dir / "kalvo.ini");
  // These default keys show that the configuration was written at shut-down, in a folder that
  // started without one.
  for (const char* key : {"COLOR_ECG_BACK=16777215", "FILTER_VAL_MIFL=12", "ALARM_ST_TOP=0.1",
                          "SHOW_LEAD_SELECT_FORM=1", "DEVICE_AMPL_SCALE=0"}) {
    EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
  }
}

INSTANTIATE_TEST_SUITE_P(Shutdown, ProgramSignals,
                         ::testing::Values(SignalCase{SIGTERM, 4000ms}, SignalCase{SIGINT, 4000ms},
                                           SignalCase{SIGTERM, 300ms}),
                         [](const ::testing::TestParamInfo<SignalCase>& param) {
                           // A delay over 1000 ms names the case _MainMenu, otherwise _Splash, so
                           // the three cases get distinct names.
                           return std::string(param.param.signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                  (param.param.after.count() > 1000 ? "_MainMenu" : "_Splash");
                         });

TEST_F(ProgramRun, OpensTheConfiguredDatabaseOnActivation) {
  const fs::path base = dir / "base.fdb";
  kv::TKvDb::CreateDatabase(base.string());
  // The configuration is written with CRLF line ends and names only the database location.
  std::ofstream(dir / "kalvo.ini", std::ios::binary) << "[OPTIONS]\r\nDB_NAME=Location=" << base.string() << "\r\n";
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForLog("Подключение к базе данных [" + base.string() + "] установлено", 60s))
      << ReadUtf8(dir / "kalvo.log");
  ::kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, 60s), 0);
  EXPECT_EQ(ReadUtf8(dir / "kalvo.log").find("\tERR:"), std::string::npos) << ReadUtf8(dir / "kalvo.log");
}

TEST_F(ProgramRun, MissingDatabaseIsReportedAndTheProgramStillCloses) {
  std::ofstream(dir / "kalvo.ini", std::ios::binary) << "[OPTIONS]\r\nDB_NAME=Location=" << (dir / "none.fdb").string()
                                                     << "\r\n";
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForLog("none.fdb", 60s)) << ReadUtf8(dir / "kalvo.log");
  // The error class follows the file name in the log, so a short timeout suffices once the name is
  // seen.
  EXPECT_TRUE(WaitForLog("Класс ошибки: [EKvDatabase]", 5s));
  ::kill(pid, SIGTERM);  // with the notice up
  ASSERT_EQ(WaitExit(pid, 60s), 0);
  EXPECT_EQ(CountOf(ReadUtf8(dir / "kalvo.log"), "\t[CORE]\tKalvo - завершение работы\r\n"), 1);
}

TEST_F(ProgramRun, UnwritableLogStopsStartupWithTheLogError) {
  // A folder named like the log file makes the log impossible to open, and the program must then
  // exit with code 1.
  fs::create_directory(dir / "kalvo.log");  // a folder where the log file should be
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, 60s), 1);
  EXPECT_FALSE(fs::exists(dir / "kalvo.ini")) << "nothing is saved when start-up fails";
}

}  // namespace
