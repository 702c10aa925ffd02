// Connections per thread, commands, generators and the failures they report.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "db_testing.h"
#include "kv_ehandler.h"

namespace kv {
namespace {

using testing::TDbConfigTest;
using testing::TDbTest;

TEST_F(TDbTest, EachThreadHasItsOwnConnectionTakingTheMainThreadsString) {
  // The main thread already has the connection Db() returns, so creating another one for it fails
  // an assertion.
  EXPECT_THROW(TKvDb::CreateThreadConn(), EAssertionFailed);
  std::string copied;
  bool missingRaised = false, ownerChecked = false, workerWrote = false;
  std::thread worker([&] {
    try {
      // A new thread starts without a connection, and GetThreadConn raises rather than returning
      // null.
      TKvDb::GetThreadConn();
    } catch (const EKvDatabase& e) {
      missingRaised = std::string(e.what()) ==
                      "Database search failed! Cann't find database in context of the thread.";
    }
    // The connection created for the worker takes the main thread's connection string, "Location="
    // + FFile.
    TKvDb& own = TKvDb::CreateThreadConn();
    copied = own.ConnString().GetSerializedConnString();
    if (own.Open()) {
      // On the fresh database GEN_DOCTOR first gives 1, which is the ID the main thread later
      // reads.
      own.ExecSQL("insert into DOCTOR (ID, NAME) values (?, ?)", {own.GetGenID("GEN_DOCTOR"), "Из потока"});
      workerWrote = true;
    }
    TKvDb::DestroyThreadConn();
    // SearchThreadConn(false) returns null for a thread whose connection was destroyed, where
    // GetThreadConn would raise.
    ownerChecked = TKvDb::SearchThreadConn(false) == nullptr;
  });
  worker.join();
  EXPECT_TRUE(missingRaised);
  EXPECT_EQ(copied, "Location=" + FFile);
  EXPECT_TRUE(ownerChecked);
  EXPECT_TRUE(workerWrote);
  EXPECT_EQ(&TKvDb::GetThreadConn(), &Db());
  EXPECT_EQ(Query("select NAME from DOCTOR where ID = 1"), TDbValues{"Из потока"});
}

TEST_F(TDbTest, StatementsAndGeneratorsRefuseOtherThreads) {
  TKvDb& db = Db();
  std::string execError, genError;
  std::thread other([&] {
    // A connection may be used only by its own thread. ExecSQL and GetGenID from another thread
    // fail an assertion whose text names the source location.
    try {
      db.ExecSQL("select 1 from rdb$database");
    } catch (const EAssertionFailed& e) {
      execError = e.what();
    }
    try {
      db.GetGenID("GEN_DOCTOR");
    } catch (const EAssertionFailed& e) {
      genError = e.what();
    }
  });
  other.join();
  EXPECT_EQ(execError, "Execute does not correspond to thread! (src/db/kvDb, line 90)");
  EXPECT_EQ(genError, "Execute does not correspond to thread! (src/db/kvDb, line 573)");
}

TEST_F(TDbTest, GeneratorValuesAreNeverGivenTwiceEvenAfterRollback) {
  TKvDb& db = Db();
  const int32_t first = db.GetGenID("GEN_EXAMEN");
  EXPECT_EQ(first, 1);
  // Rolling back does not return the generator value, so the next call gives 2.
  db.GetFIBDatabase().DefaultTransaction().Rollback();
  EXPECT_EQ(db.GetGenID("GEN_EXAMEN"), 2);
  EXPECT_THROW(db.GetGenID("NO_SUCH_GEN"), EKvDatabase);
  // A name that is not an identifier never reaches the server.
  EXPECT_THROW(db.GetGenID("GEN_EXAMEN, 1) from rdb$database; --"), EAssertionFailed);
}

TEST_F(TDbTest, CommandKeepsItsPreparedStatementAndChecksParameters) {
  TAbstractCmd& cmd = Db().Cmd();
  cmd.SetupExecSQL("insert into DOCTOR (ID, NAME) values (:ID, :NAME)");
  cmd.Prepare();
  const int prepared = cmd.Statement().PrepareCount();
  cmd.Exec({1, "Первый"});
  // Setting the same text again keeps the prepared statement, so PrepareCount does not grow.
  cmd.SetupExecSQL("insert into DOCTOR (ID, NAME) values (:ID, :NAME)");
  cmd.Exec({2, "Второй"});
  EXPECT_EQ(cmd.Statement().PrepareCount(), prepared);
  EXPECT_EQ(cmd.Statement().ParamNames(), (std::vector<std::string>{"ID", "NAME"}));
  try {
    // One value for two named parameters raises EKvException before anything runs.
    cmd.Exec({3});
    FAIL();
  } catch (const EKvException& e) {
    EXPECT_STREQ(e.what(), "Parameters count not match!");
  }
  cmd.SetupExecSQL("select NAME from DOCTOR where ID > :ID order by ID");
  EXPECT_EQ(cmd.Statement().ParamNames(), std::vector<std::string>{});  // cleared until prepared
  TDbValues rows;
  // Open prepares the new text and fills rows with every value of the result; it returns false
  // when nothing matches (ID > 5).
  EXPECT_TRUE(cmd.Open({0}, &rows));
  EXPECT_EQ(rows, (TDbValues{"Первый", "Второй"}));
  EXPECT_FALSE(cmd.Open({5}, &rows));
  EXPECT_THROW(cmd.Open({0}, nullptr), EAssertionFailed);
  // A parameter marker inside a literal is text, not a parameter.
  cmd.SetupExecSQL("select NAME from DOCTOR where NAME <> ':ID' and ID = :ID");
  EXPECT_TRUE(cmd.Open({2}, &rows));
  EXPECT_EQ(rows, TDbValues{"Второй"});
  // Writes were committed: another connection sees them.
  TFbDatabase other;
  other.DBName = FFile;
  other.Open();
  TFbStatement q(other, other.DefaultTransaction());
  q.SetSQL("select count(*) from DOCTOR");
  q.Execute();
  TDbValues row;
  ASSERT_TRUE(q.Fetch(row));
  EXPECT_EQ(row[0].AsInteger(), 2);
}

TEST_F(TDbTest, ExecutedProcedureReturnsItsRow) {
  TKvDb& db = Db();
  db.GetFIBDatabase().ExecuteImmediate(
      "create procedure ADD2 (A integer, B integer) returns (S integer, T varchar(10)) as "
      "begin S = A + B; T = 'сумма'; end");
  // CommitRetaining makes the new procedure usable by the command that follows.
  db.GetFIBDatabase().DefaultTransaction().CommitRetaining();
  TAbstractCmd& cmd = db.Cmd();
  cmd.SetupExecProc("ADD2", 2);
  // For a given parameter count, SetupExecProc writes positional markers :P0, :P1 and so on.
  EXPECT_EQ(cmd.Statement().SQL(), "execute procedure ADD2 :P0, :P1");
  TDbValues out;
  // The procedure's output row comes back as values: S = 2 + 40 = 42 and T = "сумма".
  EXPECT_TRUE(cmd.Open({2, 40}, &out));
  EXPECT_EQ(out, (TDbValues{42, "сумма"}));
}

TEST_F(TDbTest, TooLongTextIsRefusedNotCut) {
  // Fifty-one characters exceed the 50 of DESCR_50, and the insert raises rather than storing a
  // cut value.
  EXPECT_THROW(Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, ?)", {std::string(51, 'x')}), EKvDatabase);
  // The limit counts Windows-1251 bytes: fifty Cyrillic letters fit.
  std::string fifty;
  // In UTF-8 "я" takes two bytes, so this string is 100 bytes long but 50 Windows-1251 bytes.
  for (int i = 0; i < 50; ++i) fifty += "я";
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, ?)", {fifty});
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{fifty});
}

TEST_F(TDbConfigTest, FailedOpenIsReportedAndLeavesTheConnectionClosed) {
  std::string shown;
  // The sink catches the text the error handler shows; it is reset to nullptr at the end.
  TEHandler::SetMessageSink([&](const std::string& text) { shown = text; });
  TKvDb& db = TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + FDir.File("missing.fdb"));
  EXPECT_FALSE(db.Open());
  EXPECT_FALSE(db.GetConnected());
  // rfind with position 0 checks only that the shown text begins with this message.
  EXPECT_EQ(shown.rfind("Ошибка! Подключение к базе данных не завершено.", 0), 0u) << shown;
  // A good location afterwards opens.
  const std::string file = NewDb();
  db.ConnString().SetSerializedConnString("Location=" + file);
  EXPECT_TRUE(db.Open());
  db.Close();
  EXPECT_FALSE(db.GetConnected());
  // The same object opens again after Close.
  EXPECT_TRUE(db.Open());
  TEHandler::SetMessageSink(nullptr);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(TDbConfigTest, DatabaseNameWithQuotesIsCreatedWhereItSays) {
  const std::string file = FDir.File("O'Brien ''s.fdb");
  // The single quote and the doubled quotes in the file name must end up in a file at exactly this
  // path, which then opens.
  TKvDb::CreateDatabase(file);
  EXPECT_TRUE(std::filesystem::exists(file));
  TKvDb& db = TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + file);
  EXPECT_TRUE(db.Open());
}

}  // namespace
}  // namespace kv
