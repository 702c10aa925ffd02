// The maintenance works run aside on real embedded databases: their lines reach the window thread
// in order while that thread goes on using its own connection, failures come back to it, the
// restore into the open database needs its connection closed only for the work, and the
// optimisation stops between its steps when asked to, leaving the database as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../db/db_testing.h"
#include "kv_exceptions.h"
#include "uDbMaintAside.h"

namespace kv {
namespace {

using testing::TDbTest;
namespace fs = std::filesystem;

class DbMaintAsideTest : public TDbTest {
 protected:
  void SetUp() override {
    TDbTest::SetUp();
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Исходный')");
  }
  int Doctors() { return Query("select count(*) from DOCTOR").at(0).AsInteger(); }
  // Runs the work aside and collects its lines on this thread until it ends; between polls this
  // thread reads through its own connection when it is open (as the window's events would).
  std::exception_ptr Run(TMaintJob::TWork work) {
    TMaintJob job;
    job.Start(std::move(work));
    FLines.clear();
    FPolls = 0;
    for (;;) {
      const bool finished = job.Finished();
      for (std::string& l : job.TakeLines()) FLines.push_back(std::move(l));
      if (finished) break;
      ++FPolls;
      if (Db().GetConnected()) {
        EXPECT_GE(Doctors(), 1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return job.Join();
  }
  static std::string Message(const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  bool Contains(const std::string& line) const {
    return std::find(FLines.begin(), FLines.end(), line) != FLines.end();
  }
  bool ArchivesLeft() const {
    for (const auto& e : fs::directory_iterator(FDir.Path()))
      if (e.path().extension() == ".fbkp") return true;
    return false;
  }
  std::vector<std::string> FLines;
  int FPolls = 0;
};

TEST_F(DbMaintAsideTest, BackupAndRestoreRunAsideWithTheirLinesInOrder) {
  const std::string location = Db().ConnString().GetConnString();
  const std::string archive = FDir.File("copy.fbkp");
  ASSERT_EQ(Run(BackupWork(location, archive)), nullptr);
  EXPECT_TRUE(fs::exists(archive));
  ASSERT_GT(FLines.size(), 10u) << "the service's own lines come too";
  EXPECT_EQ(FLines.front(), "Архивирование базы данных запущено на выполнение");
  EXPECT_EQ(FLines.back(), "Архивирование успешно завершено");
  EXPECT_TRUE(Db().GetConnected()) << "a backup leaves the window's connection alone";

  // Into the open database: its connection is closed for the work only.
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (2, 'После архива')");
  const TRestorePlan plan = PlanRestore(archive, FFile);
  EXPECT_TRUE(plan.IntoOpen);
  {
    TMainConnPause pause(plan.IntoOpen);
    EXPECT_TRUE(pause.Paused());
    EXPECT_FALSE(Db().GetConnected());
    ASSERT_EQ(Run(RestoreWork(plan)), nullptr);
    EXPECT_TRUE(pause.Resume());
  }
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);
  EXPECT_EQ(FLines.front(), "Восстановление базы данных из архива запущено");
  EXPECT_EQ(FLines.back(), "Восстановлени успешно завершено");

  // Into a new file: nothing to close.
  const TRestorePlan other = PlanRestore(archive, FDir.File("other.fdb"));
  EXPECT_FALSE(other.IntoOpen);
  EXPECT_FALSE(TMainConnPause(other.IntoOpen).Paused());
  ASSERT_EQ(Run(RestoreWork(other)), nullptr);
  EXPECT_EQ(FLines.back(), "Восстановлени завершено");
  EXPECT_TRUE(fs::exists(FDir.File("other.fdb")));
}

TEST_F(DbMaintAsideTest, FailuresComeBackToTheWindowThreadAndLeaveTheDatabase) {
  const std::string broken = FDir.File("broken.fbkp");
  testing::WriteBytes(broken, std::string(4096, 'z'));
  struct TCase {
    const char* name;
    std::function<TMaintJob::TWork()> work;
    const char* lastLine;
  };
  const std::vector<TCase> cases{
      {"backup of a missing database", [&] { return BackupWork(FDir.File("none.fdb"), FDir.File("x.fbkp")); },
       "Архивирование базы данных запущено на выполнение"},
      {"restore of a broken archive", [&] { return RestoreWork(PlanRestore(broken, FFile)); },
       "База данных была возвращена в исходное состояние"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TMainConnPause pause;
      const std::exception_ptr error = Run(c.work());
      ASSERT_NE(error, nullptr);
      EXPECT_FALSE(Message(error).empty());
      ASSERT_FALSE(FLines.empty());
      EXPECT_EQ(FLines.back(), c.lastLine);
    }
    ASSERT_TRUE(Db().GetConnected());
    EXPECT_EQ(Doctors(), 1);
  }
}

TEST_F(DbMaintAsideTest, OptimisationRunsAsideAndStopsBetweenStepsWhenAsked) {
  const std::string location = Db().ConnString().GetConnString();
  {
    TMainConnPause pause;
    // The user's cancel, come while the validation runs.
    const std::exception_ptr error = Run([&](TMaintJob& job) {
      job.Cancel();
      CompressWork(location)(job);
    });
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), EAbort);
  }
  EXPECT_TRUE(Contains("Оптимизация базы данных запущена на выполнение"));
  EXPECT_FALSE(Contains("Приступаю к упаковке..")) << "stopped after the validation";
  EXPECT_FALSE(ArchivesLeft());
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);

  {
    TMainConnPause pause;
    const std::exception_ptr error = Run(CompressWork(location));
    ASSERT_EQ(error, nullptr) << Message(error);
  }
  EXPECT_EQ(FLines.back(), "Оптимизация базы данных успешно завершена");
  EXPECT_TRUE(Contains("Приступаю к распаковке.."));
  EXPECT_FALSE(ArchivesLeft());
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Doctors(), 1);
}

}  // namespace
}  // namespace kv
