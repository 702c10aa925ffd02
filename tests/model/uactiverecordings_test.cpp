// Shut-down during a recording: the recordings stop and hand over what they hold, then the
// background writer stores it, all on a real storage, writer and database.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "../db/db_testing.h"
#include "BackgrDbWriter.h"
#include "dmEcgData.h"
#include "kv_smintmatrix.h"
#include "uActiveRecordings.h"
#include "recording_testing.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

using testing::TRecording;

class TActiveRecordingsTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
    Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
    Db().ExecSQL("insert into EXAMEN (ID, ETYPE, REF_DOCTOR, REF_PACIENT) values (1, 1, 1, 1)");
  }
  void TearDown() override {
    TActiveRecordings::ShutDown();
    testing::TDbTest::TearDown();
  }
  int64_t CheckStored() {
    std::vector<int32_t> ids;
    for (const TDbValue& id : Query("select ID from ECG_DATA order by ID")) ids.push_back(id.AsInteger());
    return testing::CheckStream(ids);
  }
};

TEST_F(TActiveRecordingsTest, ShutDownStopsTheRecordingsAndStoresEverythingTheyHeld) {
  TBackgrDbWrited::SureOpened();
  TRecording recording;
  auto registration = TActiveRecordings::Add("ЭКГ покоя", recording.Storage(), [&] { recording.StopSource(); });
  // A recording whose stop fails does not keep the others from stopping.
  auto failing = TActiveRecordings::Add("сбой", [] { throw std::runtime_error("device gone"); });
  EXPECT_EQ(TActiveRecordings::Count(), 2);
  while (recording.Fed() < 6000) std::this_thread::sleep_for(10ms);

  EXPECT_EQ(TActiveRecordings::ShutDown(), 0);
  EXPECT_FALSE(recording.Storage().IsCollecting());
  EXPECT_FALSE(TBackgrDbWrited::Running());
  EXPECT_EQ(TActiveRecordings::Count(), 0);
  registration.reset();  // the window ends afterwards: nothing left to do
  failing.reset();

  ASSERT_TRUE(Db().GetConnected()) << "opened again by the writer's end";
  EXPECT_EQ(CheckStored(), recording.Fed()) << "every sample received is stored, in order";
}

TEST_F(TActiveRecordingsTest, ARecordingThatEndedIsNotStoppedAgain) {
  int stops = 0;
  {
    auto registration = TActiveRecordings::Add("ЭКГ покоя", [&] { ++stops; });
    EXPECT_EQ(TActiveRecordings::Count(), 1);
  }
  EXPECT_EQ(TActiveRecordings::Count(), 0);
  EXPECT_EQ(TActiveRecordings::ShutDown(), 0);
  EXPECT_EQ(stops, 0);
}

}  // namespace
}  // namespace kv
