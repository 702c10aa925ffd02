// The background writer on real databases: order, draining, requests, the classes it refuses, a
// server that goes away mid-recording, and a process killed while writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <ibase.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <vector>
#include <thread>

#include "BackgrDbWriter.h"
#include "db_testing.h"
#include "writer_testing.h"
#include "dmEcgData.h"
#include "kv_ehandler.h"
#include "kv_smintmatrix.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

using testing::Piece;
using testing::SeedExam;

class TWriterTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    SeedExam(Db());
  }
  void TearDown() override {
    TBackgrDbWrited::SureClosed();
    TBackgrDbWrited::SetOnSaved(nullptr);
    TEHandler::SetMessageSink(nullptr);
    testing::TDbTest::TearDown();
  }
};

TEST_F(TWriterTest, StoresEverythingInQueueOrderAndDrainsAtClose) {
  TBackgrDbWrited::SureOpened();
  EXPECT_FALSE(Db().GetConnected()) << "the main connection to a local database waits";
  // Handed over from another thread as well as from this one.
  std::thread other([] {
    for (int p = 100; p < 110; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  });
  other.join();
  for (int p = 110; p < 120; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  TChSSPointArrOld trend{CreateChSSPointOld(72, 0), CreateChSSPointOld(75, 5)};
  TBackgrDbWrited::Inqueue(std::make_unique<TEntityChSSPointArr>(1, trend));
  TBackgrDbWrited::Inqueue(std::make_unique<TMarker>(1, 2, 1.5, 1.5, "отметка"));
  TBackgrDbWrited::Inqueue(std::make_unique<TEntityReport>(1, 1, std::string("\x01\x02отчёт", 9)));
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_TRUE(Db().GetConnected()) << "opened again";

  TDbValues powers = Query("select POWER from ECG_DATA order by ID");
  ASSERT_EQ(powers.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(powers[static_cast<size_t>(i)].AsInteger(), 100 + i);
  TSmintM ecg;
  ASSERT_TRUE(TEcgDataDM::Load(Query("select max(ID) from ECG_DATA")[0].AsInteger(), ecg));
  EXPECT_EQ(ecg, static_cast<TEntityEcgData&>(*Piece(119)).Ecg);
  EXPECT_EQ(Query("select NOTES from MARKER"), TDbValues{"отметка"});
  EXPECT_EQ(Query("select count(*) from REPORT"), TDbValues{1});
  EXPECT_FALSE(Query("select CHSS_TREND from EXAMEN where ID = 1")[0].IsNull());
}

TEST_F(TWriterTest, WithoutAWriterTheCallingThreadStoresAtOnce) {
  TBackgrDbWrited::Inqueue(Piece(7));
  EXPECT_EQ(Query("select POWER from ECG_DATA"), TDbValues{7});
  auto answer = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetNextRUID>());
  EXPECT_EQ(static_cast<TCmdGetNextRUID&>(*answer).GetRUID(), 1);
}

TEST_F(TWriterTest, RequestsAreAnsweredByTheWriter) {
  TBackgrDbWrited::SureOpened();
  for (int p = 0; p < 30; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  auto ruid = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetNextRUID>());
  EXPECT_EQ(static_cast<TCmdGetNextRUID&>(*ruid).GetRUID(), 1);
  auto exam = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetExamData>(1));
  ASSERT_NE(static_cast<TCmdGetExamData&>(*exam).GetExam(), nullptr);
  EXPECT_EQ(static_cast<TCmdGetExamData&>(*exam).GetExam()->PacientName, "Пациент");
  auto missing = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetExamData>(99));
  EXPECT_EQ(static_cast<TCmdGetExamData&>(*missing).GetExam(), nullptr);
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_EQ(Query("select count(*) from ECG_DATA"), TDbValues{30});
}

// What the database will never take is reported and set aside; nothing queued behind it waits.
TEST_F(TWriterTest, WhatTheDatabaseRefusesIsReportedSetAsideAndTheRestIsStored) {
  struct Refused {
    const char* what;
    std::function<IEntity()> make;
    const char* shown;  // in the message the user sees
  };
  const std::vector<Refused> refused{
      {"a piece of an examination deleted elsewhere", [] { return Piece(-1, 99); }, "FOREIGN KEY"},
      {"a report for a deleted patient",
       [] { return std::make_unique<TEntityReport>(99, 1, std::string("отчёт")); }, "FK_REPORT_TO_PACIENT_ID"},
      {"a marker whose notes do not fit",
       [] { return std::make_unique<TMarker>(1, 2, 1.5, 1.5, std::string(300, 'x')); }, "NOTES"},
      {"a class the writer cannot store", [] { return std::make_unique<TEntityExam>(1); },
       "Class [TEntityExam] is not supported yet!"},
  };
  std::vector<std::string> shown;
  std::mutex m;
  TEHandler::SetMessageSink([&](const std::string& text) {
    std::lock_guard lock(m);
    shown.push_back(text);
  });
  TBackgrDbWrited::SureOpened();
  int power = 0;
  TBackgrDbWrited::Inqueue(Piece(power++));
  for (const Refused& r : refused) {
    TBackgrDbWrited::Inqueue(r.make());
    TBackgrDbWrited::Inqueue(Piece(power++));
  }
  TWriterState state;
  for (int i = 0; i < 1000 && (state = TBackgrDbWrited::GetState()).Pending > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(state.Pending, 0) << "everything is through within 10 s";
  EXPECT_EQ(state.Refused, 4);
  EXPECT_EQ(state.Saved, 5);
  EXPECT_FALSE(state.Failing) << "a refusal is no reason to stop storing";
  EXPECT_NE(state.LastError.find("not supported"), std::string::npos) << state.LastError;
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 4);

  EXPECT_EQ(Query("select POWER from ECG_DATA order by ID"), (TDbValues{0, 1, 2, 3, 4}));
  EXPECT_EQ(Query("select count(*) from REPORT"), TDbValues{0});
  EXPECT_EQ(Query("select count(*) from MARKER"), TDbValues{0});
  std::lock_guard lock(m);
  ASSERT_EQ(shown.size(), refused.size());
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_NE(shown[i].find(refused[i].shown), std::string::npos) << refused[i].what << "\n" << shown[i];
}

TEST(WriterRefusals, OnlyWhatWillFailAgainIsRefused) {
  const struct {
    std::shared_ptr<std::exception> error;
    bool permanent;
  } cases[] = {
      {std::make_shared<EKvDatabase>("violation of FOREIGN KEY constraint", isc_foreign_key), true},
      {std::make_shared<EKvDatabase>("string right truncation", isc_arith_except), true},
      {std::make_shared<EKvDatabase>("Dynamic SQL Error", isc_dsql_error), true},
      {std::make_shared<EKvException>("Class [TEntityExam] is not supported yet!"), true},
      {std::make_shared<EKvDatabase>("Unable to complete network request", isc_network_error), false},
      {std::make_shared<EKvDatabase>("Error writing data to the connection", isc_net_write_err), false},
      {std::make_shared<EKvDatabase>("connection shutdown", isc_att_shutdown), false},
      {std::make_shared<EKvDatabase>("I/O error during write", isc_io_error), false},
      {std::make_shared<EKvDatabase>("deadlock", isc_deadlock), false},
      {std::make_shared<EKvDatabase>("Database not connected"), false},
      {std::make_shared<std::bad_alloc>(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(TBackgrDbWrited::IsPermanentRefusal(*c.error), c.permanent) << c.error->what();
}

// A Firebird server of this test's own, which the test stops and starts again: beside the build's
// test server (its folder with "-writer", its port plus 100), so that builds with servers of their
// own do not meet. The tests of this fixture run as separate processes, possibly at the same time:
// they take turns on the server's folder and port through a lock file.
class TWriterServerTest : public testing::TDbConfigTest {
 protected:
  static std::string BesideTestServer() {
    const std::string data = KALVO_FB_SERVER_DATA;  // <root>/data
    return data.substr(0, data.rfind('/')) + "-writer";
  }
  static int PortBesideTestServer() {
    const std::string server = KALVO_FB_SERVER;  // host/port
    return std::stoi(server.substr(server.rfind('/') + 1)) + 100;
  }
  static inline const std::string kRoot = BesideTestServer();
  static inline const std::string kTurnLock = kRoot + ".lock";
  static inline const int kPort = PortBesideTestServer();
  static int Script(const std::string& args) {
    return std::system(("'" + std::string(KALVO_SOURCE_DIR) + "/scripts/fbserver.sh' " + args + " >/dev/null").c_str());
  }
  void SetUp() override {
    FTurn = open(kTurnLock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    ASSERT_GE(FTurn, 0) << kTurnLock;
    ASSERT_EQ(flock(FTurn, LOCK_EX), 0) << kTurnLock;  // released when the descriptor closes
    testing::TDbConfigTest::SetUp();
    ASSERT_EQ(Script(std::string("start ") + kRoot + " " + std::to_string(kPort)), 0);
  }
  void TearDown() override {
    if (const pid_t pid = ServerPid(); pid > 0) kill(pid, SIGCONT);  // whatever a test left it in
    TBackgrDbWrited::SureClosed();
    TBackgrDbWrited::SetOnSaved(nullptr);
    TEHandler::SetMessageSink(nullptr);
    testing::TDbConfigTest::TearDown();
    Script(std::string("stop ") + kRoot);
    std::system((std::string("rm -rf ") + kRoot).c_str());
    if (FTurn >= 0) close(FTurn);
  }
  int FTurn = -1;
  static pid_t ServerPid() {
    int pid = 0;
    if (FILE* f = std::fopen((std::string(kRoot) + "/fbguard.pid").c_str(), "r")) {
      if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
      std::fclose(f);
    }
    return pid;
  }
  // A database of the server with the examination, and this thread's connection open on it.
  TKvDb& OpenServerDb() {
    const std::string server = "localhost/" + std::to_string(kPort);
    const std::string file = std::string(kRoot) + "/data/writer.fdb";
    TKvDb::CreateDatabase(server + ":" + file);
    TKvDb& main = TKvDb::CreateThreadConn();
    main.ConnString().SetSerializedConnString("Location=" + server + ":" + file);
    EXPECT_TRUE(main.Open());
    SeedExam(main);
    return main;
  }
  static TDbValues StoredPowers(TKvDb& main) {
    TDbValues powers;
    main.Cmd().SetupExecSQL("select POWER from ECG_DATA order by ID");
    main.Cmd().Open({}, &powers);
    return powers;
  }
};

TEST_F(TWriterServerTest, ServerGoingAwayMidRecordingLosesNothing) {
  TEHandler::SetMessageSink([](const std::string&) {});
  TKvDb& main = OpenServerDb();
  std::atomic<int> saved{0};
  TBackgrDbWrited::SetOnSaved([&](const TEntityBase&) { ++saved; });
  TBackgrDbWrited::SureOpened();
  EXPECT_TRUE(main.GetConnected()) << "a remote main connection stays open";
  main.Close();
  for (int p = 0; p < 5; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  for (int i = 0; i < 500 && saved < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(saved, 5);
  TWriterState state = TBackgrDbWrited::GetState();
  EXPECT_TRUE(state.Running);
  EXPECT_FALSE(state.Failing);
  EXPECT_EQ(state.Pending, 0);
  EXPECT_EQ(state.Saved, 5);

  ASSERT_EQ(Script(std::string("stop ") + kRoot), 0);
  for (int p = 5; p < 10; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  std::this_thread::sleep_for(1500ms);  // the writer fails and retries meanwhile
  EXPECT_EQ(saved, 5);
  state = TBackgrDbWrited::GetState();
  EXPECT_TRUE(state.Failing) << "a recording window can tell at once that nothing is stored";
  EXPECT_EQ(state.Pending, 5);
  EXPECT_FALSE(state.LastError.empty());
  ASSERT_EQ(Script(std::string("restart ") + kRoot + " " + std::to_string(kPort)), 0);
  for (int i = 0; i < 1000 && saved < 10; ++i) std::this_thread::sleep_for(10ms);
  state = TBackgrDbWrited::GetState();
  EXPECT_FALSE(state.Failing) << state.LastError;
  EXPECT_EQ(state.Pending, 0);
  EXPECT_EQ(state.Saved, 10);
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_EQ(saved, 10);
  EXPECT_FALSE(TBackgrDbWrited::GetState().Running);

  ASSERT_TRUE(main.Open());
  EXPECT_EQ(StoredPowers(main), (TDbValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A server that stops answering (frozen, or the network gone without a reset) while the writer is
// in the middle of a request: the user-interface thread's calls must not wait for it.
TEST_F(TWriterServerTest, AServerThatStopsAnsweringHoldsUpNeitherQueueingNorRequests) {
  using Clock = std::chrono::steady_clock;
  const auto msSince = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  };
  TEHandler::SetMessageSink([](const std::string&) {});
  TKvDb& main = OpenServerDb();
  std::atomic<int> saved{0};
  TBackgrDbWrited::SetOnSaved([&](const TEntityBase&) { ++saved; });
  TBackgrDbWrited::SureOpened();
  main.Close();
  for (int p = 0; p < 3; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  for (int i = 0; i < 500 && saved < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(saved, 3);

  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  const auto frozen = Clock::now();
  std::thread thaw([&] {
    while (msSince(frozen) < 14000) std::this_thread::sleep_for(50ms);
    kill(server, SIGCONT);
  });

  auto t = Clock::now();
  EXPECT_THROW(TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetNextRUID>()), TCmdException);
  EXPECT_LT(msSince(t), 6000) << "the request is given up after 5 s";
  // The writer still waits for the server inside that request.
  t = Clock::now();
  for (int p = 3; p < 6; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  EXPECT_LT(msSince(t), 500) << "queueing does not wait for the database";
  t = Clock::now();
  EXPECT_THROW(TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetExamData>(1)), TCmdException);
  EXPECT_LT(msSince(t), 6000);
  while (msSince(frozen) < 11000) std::this_thread::sleep_for(50ms);
  const TWriterState state = TBackgrDbWrited::GetState();
  EXPECT_TRUE(state.Failing) << "no answer for more than 10 s";
  EXPECT_EQ(state.Pending, 3);
  EXPECT_EQ(saved, 3);

  thaw.join();
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_EQ(saved, 6);
  ASSERT_TRUE(main.Open());
  EXPECT_EQ(StoredPowers(main), (TDbValues{0, 1, 2, 3, 4, 5}));
}

// The program ends while the server does not answer: the writer gives up after its drain time, the
// pieces are reported as not stored, and the program is not held up for good. The drain time counts
// from the close even though the writer is then inside a save that does not come back, and the
// reconnection tried after that save is aborted is bounded too (a connection being made cannot be
// aborted).
TEST_F(TWriterServerTest, AFrozenServerAtCloseIsGivenUpAfterTheDrainTime) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> shown;
  std::mutex m;
  TEHandler::SetMessageSink([&](const std::string& text) {
    std::lock_guard lock(m);
    shown.push_back(text);
  });
  TKvDb& main = OpenServerDb();
  std::atomic<int> saved{0};
  TBackgrDbWrited::SetOnSaved([&](const TEntityBase&) { ++saved; });
  TBackgrDbWrited::SureOpened();
  main.Close();
  TBackgrDbWrited::Inqueue(Piece(0));
  for (int i = 0; i < 500 && saved < 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(saved, 1);

  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  const auto frozen = Clock::now();
  std::atomic<bool> closed{false};
  std::thread thaw([&] {  // a writer that waits for good is let go in the end, the test failing
    while (!closed && Clock::now() - frozen < 90s) std::this_thread::sleep_for(50ms);
    kill(server, SIGCONT);
  });
  TBackgrDbWrited::Inqueue(Piece(1));
  TBackgrDbWrited::Inqueue(Piece(2));
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 2);
  const auto took = Clock::now() - frozen;
  closed = true;
  thaw.join();
  EXPECT_LT(took, std::chrono::milliseconds(TBackgrDbWrited::kDrainTimeoutMs + TBackgrDbWrited::kAbortGraceMs + 10000));
  EXPECT_EQ(saved, 1);
  std::lock_guard lock(m);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("Не удалось сохранить в базе данных 2 записей"), std::string::npos) << shown.back();
}

// The child of the test below: writes pieces through the writer until it is killed, printing the
// power of every piece once it is committed.
TEST(WriterChild, WritesUntilKilled) {
  const char* file = std::getenv("KALVO_WRITER_CHILD_DB");
  if (file == nullptr) GTEST_SKIP() << "run by WriterKill only";
  TKVConfig config(std::string(file) + ".ini");
  gKVConfig = &config;
  TKvDb& db = TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString(std::string("Location=") + file);
  ASSERT_TRUE(db.Open());
  TBackgrDbWrited::SetOnSaved([](const TEntityBase& e) {
    if (auto* ecg = dynamic_cast<const TEntityEcgData*>(&e)) {
      std::printf("saved %d\n", ecg->Power);
      std::fflush(stdout);
    }
  });
  TBackgrDbWrited::SureOpened();
  for (int p = 0;; ++p) {
    TBackgrDbWrited::Inqueue(Piece(p));
    std::this_thread::sleep_for(5ms);
  }
}

TEST_F(TWriterTest, KilledWhileWritingKeepsEveryConfirmedRecord) {
  Db().Close();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("KALVO_WRITER_CHILD_DB", FFile.c_str(), 1);
    execl("/proc/self/exe", "kalvo_db_tests", "--gtest_filter=WriterChild.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  std::set<int> confirmed;
  char line[64];
  while (confirmed.size() < 40 && std::fgets(line, sizeof line, in) != nullptr) {
    int power = 0;
    if (std::sscanf(line, "saved %d", &power) == 1) confirmed.insert(power);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(in);
  ASSERT_GE(confirmed.size(), 40u);

  ASSERT_TRUE(Db().Open());
  std::set<int> stored;
  for (const TDbValue& v : Query("select POWER from ECG_DATA")) stored.insert(v.AsInteger());
  for (int p : confirmed) EXPECT_TRUE(stored.count(p)) << "confirmed piece " << p << " is missing";
  for (const TDbValue& id : Query("select ID from ECG_DATA")) {
    TSmintM ecg;
    EXPECT_TRUE(TEcgDataDM::Load(id.AsInteger(), ecg));
    EXPECT_EQ(ecg.size(), 12u);
  }
}

}  // namespace
}  // namespace kv
