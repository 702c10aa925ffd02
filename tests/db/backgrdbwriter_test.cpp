// The background writer on real databases: order, draining, requests, the classes it refuses, a
// server that goes away mid-recording, and a process killed while writing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "BackgrDbWriter.h"
#include "db_testing.h"
#include "dmEcgData.h"
#include "kv_ehandler.h"
#include "kv_smintmatrix.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// A piece of ECG as a recording hands it over: 12 leads, its power as a mark of its order.
IEntity Piece(int power, int examId = 1) {
  TSmintM ecg(12, TSmintV(250));
  for (size_t l = 0; l < ecg.size(); ++l)
    for (size_t i = 0; i < ecg[l].size(); ++i) ecg[l][i] = static_cast<int16_t>((power * 7 + l * 13 + i) % 200 - 100);
  CalculateExtChannels(ecg);
  TSmintM preview(12);
  preview[1] = ecg[1];
  return std::make_unique<TEntityEcgData>(-1, ecg, preview, Now(), 0, 80, 120, power, examId);
}

// A database with one patient, doctor and examination (ID 1) for the pieces.
void SeedExam(TKvDb& db) {
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
  db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
  db.ExecSQL("insert into EXAMEN (ID, ETYPE, REF_DOCTOR, REF_PACIENT) values (1, 1, 1, 1)");
}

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

TEST_F(TWriterTest, AClassItCannotStoreIsReportedAndTheRestIsStored) {
  std::string shown;
  std::mutex m;
  TEHandler::SetMessageSink([&](const std::string& text) {
    std::lock_guard lock(m);
    shown = text;
  });
  TBackgrDbWrited::SureOpened();
  TBackgrDbWrited::Inqueue(Piece(1));
  TBackgrDbWrited::Inqueue(std::make_unique<TEntityExam>(1));
  TBackgrDbWrited::Inqueue(Piece(2));
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_EQ(Query("select POWER from ECG_DATA order by ID"), (TDbValues{1, 2}));
  std::lock_guard lock(m);
  EXPECT_NE(shown.find("Class [TEntityExam] is not supported yet!"), std::string::npos) << shown;
}

// A Firebird server of this test's own, which the test stops and starts again.
class TWriterServerTest : public testing::TDbConfigTest {
 protected:
  static constexpr const char* kRoot = "/tmp/kalvo-fbserver-writer";
  static constexpr int kPort = 3062;
  static int Script(const std::string& args) {
    return std::system(("'" + std::string(KALVO_SOURCE_DIR) + "/scripts/fbserver.sh' " + args + " >/dev/null").c_str());
  }
  void SetUp() override {
    testing::TDbConfigTest::SetUp();
    ASSERT_EQ(Script(std::string("start ") + kRoot + " " + std::to_string(kPort)), 0);
  }
  void TearDown() override {
    TBackgrDbWrited::SureClosed();
    TBackgrDbWrited::SetOnSaved(nullptr);
    TEHandler::SetMessageSink(nullptr);
    testing::TDbConfigTest::TearDown();
    Script(std::string("stop ") + kRoot);
    std::system((std::string("rm -rf ") + kRoot).c_str());
  }
};

TEST_F(TWriterServerTest, ServerGoingAwayMidRecordingLosesNothing) {
  TEHandler::SetMessageSink([](const std::string&) {});
  const std::string server = "localhost/" + std::to_string(kPort);
  const std::string file = std::string(kRoot) + "/data/writer.fdb";
  TKvDb::CreateDatabase(server + ":" + file);
  TKvDb& main = TKvDb::CreateThreadConn();
  main.ConnString().SetSerializedConnString("Location=" + server + ":" + file);
  ASSERT_TRUE(main.Open());
  SeedExam(main);
  std::atomic<int> saved{0};
  TBackgrDbWrited::SetOnSaved([&](const TEntityBase&) { ++saved; });
  TBackgrDbWrited::SureOpened();
  EXPECT_TRUE(main.GetConnected()) << "a remote main connection stays open";
  main.Close();
  for (int p = 0; p < 5; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  for (int i = 0; i < 500 && saved < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(saved, 5);

  ASSERT_EQ(Script(std::string("stop ") + kRoot), 0);
  for (int p = 5; p < 10; ++p) TBackgrDbWrited::Inqueue(Piece(p));
  std::this_thread::sleep_for(1500ms);  // the writer fails and retries meanwhile
  EXPECT_EQ(saved, 5);
  ASSERT_EQ(Script(std::string("restart ") + kRoot + " " + std::to_string(kPort)), 0);
  EXPECT_EQ(TBackgrDbWrited::SureClosed(), 0);
  EXPECT_EQ(saved, 10);

  ASSERT_TRUE(main.Open());
  TDbValues powers;
  main.Cmd().SetupExecSQL("select POWER from ECG_DATA order by ID");
  main.Cmd().Open({}, &powers);
  EXPECT_EQ(powers, (TDbValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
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
