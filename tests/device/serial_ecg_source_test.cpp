// The serial electrocardiograph driven through kalvo-devsim on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "kv_config.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::TBlockSink;
using testing::TDevsim;

constexpr int kRecorded[] = {leadI, leadIII, leadV1, leadV2, leadV3, leadV4, leadV5, leadV6};
constexpr int kComputed[] = {leadII, leadAVR, leadAVL, leadAVF};

class SerialEcgSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FRecording = testing::MakeRecording(testing::kRecordingRows, 12, true);
    FCsv = FDir.File("rec.csv");
    testing::WriteRecording(FCsv, FRecording);
  }

  std::unique_ptr<TDevsim> Device(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"serial", "--csv", FCsv};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<TDevsim>(args);
  }

  struct TStreamCheck {
    size_t samples = 0;
    int badSamples = 0;  // a sample that is no row of the recording or has a wrong lead
    std::vector<int> gaps;  // rows skipped between consecutive samples, where any were
  };

  // Every sample of the blocks must be one row of the recording (recorded leads as recorded,
  // computed leads 0); consecutive samples should be consecutive rows.
  TStreamCheck Check(const std::vector<TSmintM>& blocks) const {
    TStreamCheck c;
    int prev = -1;
    for (const TSmintM& b : blocks) {
      EXPECT_EQ(b.size(), 12u);
      for (int s = 0; s < TEcgSource::kBlockSamples; ++s, ++c.samples) {
        const int r = testing::RowOfLeadI(FRecording, b[leadI][s]);
        bool ok = r >= 0;
        for (int lead : kRecorded) ok = ok && b[lead][s] == FRecording[lead][r];
        for (int lead : kComputed) ok = ok && b[lead][s] == 0;
        if (!ok) {
          ++c.badSamples;
          prev = -1;
          continue;
        }
        if (prev >= 0 && r != (prev + 1) % testing::kRecordingRows) {
          c.gaps.push_back((r - prev - 1 + testing::kRecordingRows) % testing::kRecordingRows);
        }
        prev = r;
      }
    }
    return c;
  }

  testing::TTempDir FDir;
  TSmintM FRecording;
  std::string FCsv;
};

TEST_F(SerialEcgSourceTest, PresenceTestNeedsTheConfiguredPassword) {
  struct TCase {
    std::vector<std::string> deviceArgs;
    const char* configured;  // nullptr: no configuration, the built-in default
    bool present;
  } cases[] = {
      {{}, nullptr, true},
      {{"--wrong-password"}, nullptr, false},
      {{"--password", "1111222233334444"}, nullptr, false},
      {{"--password", "1111222233334444"}, "1111222233334444", true},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.configured ? tc.configured : "default");
    std::unique_ptr<TKVConfig> config;
    if (tc.configured) {
      config = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
      config->SetEcgSerialPassword(tc.configured);
      gKVConfig = config.get();
    }
    auto device = Device(tc.deviceArgs);
    TSerialEcgSource source;
    source.Connect(device->Path());
    ASSERT_TRUE(source.IsConnected());
    std::string password, info, port, name;
    EXPECT_EQ(source.GetPassword(password), tc.present);
    EXPECT_FALSE(password.empty());  // the answer is returned in any case
    EXPECT_TRUE(source.GetManufactureInfo(info));
    EXPECT_FALSE(info.empty());
    source.GetPort(port);
    source.GetName(name);
    EXPECT_EQ(port, device->Path());
    EXPECT_EQ(name, "ТЛ-3 ТЕЛМОРА");
    gKVConfig = nullptr;
  }
}

TEST_F(SerialEcgSourceTest, MissingPortLeavesTheSourceClosed) {
  TSerialEcgSource source;
  source.Connect(FDir.File("no-such-port"));
  EXPECT_FALSE(source.IsConnected());
  std::string text;
  EXPECT_FALSE(source.GetPassword(text));
  EXPECT_FALSE(source.IsAlive());
  EXPECT_THROW(source.Connect(""), EKvException);
}

TEST_F(SerialEcgSourceTest, StreamsNegatedDeviceValuesAtTheDeviceRate) {
  auto device = Device();
  TSerialEcgSource source;
  source.Connect(device->Path());
  ASSERT_TRUE(source.IsConnected());
  TBlockSink sink;
  source.Start(&TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(5, 5s));
  // The rate over a two-second window, with wide bounds for a loaded machine.
  const size_t before = sink.Count();
  std::this_thread::sleep_for(2s);
  const size_t inWindow = sink.Count() - before;
  EXPECT_GE(inWindow, 30u);
  EXPECT_LE(inWindow, 70u);
  EXPECT_TRUE(source.IsAlive());
  source.Stop();

  const auto blocks = sink.Blocks();
  const auto check = Check(blocks);
  EXPECT_EQ(check.badSamples, 0);   // the row with AA BB CC inside its frame is read as data
  EXPECT_TRUE(check.gaps.empty());  // no frame lost, also across reads
  EXPECT_GT(check.samples, static_cast<size_t>(testing::kMagicRow));
  // Stopped: nothing more arrives; started again: the stream goes on.
  const size_t stopped = sink.Count();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink.Count(), stopped);
  source.Start(&TBlockSink::Callback, &sink);
  EXPECT_TRUE(sink.WaitFor(stopped + 5, 5s));
  source.Stop();
}

TEST_F(SerialEcgSourceTest, ResynchronisesAfterNoiseAndCutFrames) {
  struct TCase {
    std::vector<std::string> faults;
    bool framesLost;
  } cases[] = {
      {{"--noise", "7"}, false},
      {{"--cut-frame-every", "50"}, true},
      {{"--cut-frame-every", "33", "--noise", "3"}, true},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.faults.front() + " " + tc.faults[1]);
    auto device = Device(tc.faults);
    TSerialEcgSource source;
    source.Connect(device->Path());
    TBlockSink sink;
    source.Start(&TBlockSink::Callback, &sink);
    ASSERT_TRUE(sink.WaitFor(30, 5s));
    source.Stop();
    const auto check = Check(sink.Blocks());
    EXPECT_EQ(check.badSamples, 0);
    if (tc.framesLost) {
      ASSERT_FALSE(check.gaps.empty());
      for (int gap : check.gaps) EXPECT_EQ(gap, 1);  // exactly the cut frame is lost
    } else {
      EXPECT_TRUE(check.gaps.empty());
    }
  }
}

TEST_F(SerialEcgSourceTest, BlocksAreCutEveryTwentyFramesAndTheRestIsKept) {
  struct TCase {
    const char* frames;
    size_t blocks;
    int kept;
  } cases[] = {{"40", 2, 0}, {"39", 1, 19}};
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.frames);
    auto device = Device({"--frames", tc.frames});
    TSerialEcgSource source;
    source.Connect(device->Path());
    TBlockSink sink;
    source.Start(&TBlockSink::Callback, &sink);
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return sink.Count() == tc.blocks && source.GetBlockPosition() == tc.kept; }, 5s));
    std::this_thread::sleep_for(300ms);  // the device is silent now: nothing more comes
    EXPECT_EQ(sink.Count(), tc.blocks);
    EXPECT_EQ(source.GetBlockPosition(), tc.kept);
    source.Stop();
    if (tc.kept == 0) continue;

    // The kept samples open the first block after a restart.
    source.Start(&TBlockSink::Callback, &sink);
    ASSERT_TRUE(sink.WaitFor(tc.blocks + 2, 5s));
    source.Stop();
    const auto blocks = sink.Blocks();
    const TSmintM& joined = blocks[tc.blocks];
    EXPECT_EQ(Check({blocks[0], joined}).gaps.size(), 0u);
    EXPECT_EQ(joined[leadI][18], FRecording[leadI][38]);  // from before the stop
    EXPECT_EQ(joined[leadI][19], FRecording[leadI][39]);  // from after it
    EXPECT_EQ(source.GetBlockPosition(), 18);
  }
}

TEST_F(SerialEcgSourceTest, ResetRestartsTheDeviceStream) {
  auto device = Device();
  TSerialEcgSource source;
  source.Connect(device->Path());
  TBlockSink sink;
  source.Start(&TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(10, 5s));
  source.Reset();  // reset, then start again: the device plays from its first row
  const size_t atReset = sink.Count();
  ASSERT_TRUE(sink.WaitFor(atReset + 10, 5s));
  source.Stop();
  const auto blocks = sink.Blocks();
  const auto check = Check(blocks);
  EXPECT_EQ(check.badSamples, 0);
  ASSERT_EQ(check.gaps.size(), 1u);  // one jump: back to row 0
  bool restarted = false;
  for (size_t b = atReset - 1; b < blocks.size() && !restarted; ++b) {
    for (int s = 0; s < 20; ++s) restarted = restarted || blocks[b][leadI][s] == FRecording[leadI][0];
  }
  EXPECT_TRUE(restarted);
}

TEST_F(SerialEcgSourceTest, SilentDeviceIsNotAliveAfterThreeSeconds) {
  auto device = Device({"--stall", "4500", "--stall-after", "500"});
  TSerialEcgSource source;
  source.Connect(device->Path());
  TBlockSink sink;
  source.Start(&TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(5, 5s));
  EXPECT_TRUE(source.IsAlive());
  ASSERT_TRUE(testing::WaitUntil([&] { return !source.IsAlive(); }, 8s));
  // Judged from the last data: alive up to 3000 ms after it, not a millisecond later.
  const uint32_t last = source.GetLastDataTick();
  EXPECT_TRUE(source.IsAliveAt(last + 3000));
  EXPECT_FALSE(source.IsAliveAt(last + 3001));
  // The device speaks again: alive again.
  EXPECT_TRUE(testing::WaitUntil([&] { return source.IsAlive(); }, 8s));
  source.Stop();
  source.Disconnect();
  EXPECT_FALSE(source.IsAlive());
}

TEST_F(SerialEcgSourceTest, EmulatedSourceStreamsTheDeviceTestSignal) {
  auto device = Device();
  TSerialEcgDeviceEmulatedSource source;
  std::string name;
  source.GetName(name);
  EXPECT_EQ(name, "ТЛ-2 ТЕЛМОРА (эмуляция)");
  source.Connect(device->Path());
  TBlockSink sink;
  source.Start(&TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(50, 5s));  // two seconds: more than one beat
  source.Stop();
  int16_t lo = 0, hi = 0;
  for (const TSmintM& b : sink.Blocks()) {
    for (int lead : kComputed) EXPECT_EQ(b[lead], TSmintV(20, 0));
    for (int16_t v : b[leadI]) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // Not the recording (whose lead I climbs by one per sample) but an ECG with a tall R.
  EXPECT_LT(lo, -80);
  EXPECT_LT(hi - lo, 1000);
  const auto check = Check(sink.Blocks());
  EXPECT_GT(check.badSamples, 0);
}

TEST_F(SerialEcgSourceTest, ComPortNamesCountTheSystemSerialPorts) {
  auto device = Device();
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, device->Path().c_str(), 1);
  const auto ports = TSerialEcgSourceBase::SystemSerialPorts();
  const auto it = std::find(ports.begin(), ports.end(), device->Path());
  ASSERT_NE(it, ports.end());
  const std::string com = "COM" + std::to_string(it - ports.begin() + 1);
  EXPECT_EQ(TSerialEcgSourceBase::ResolvePortName(com), device->Path());
  EXPECT_EQ(TSerialEcgSourceBase::ResolvePortName("ttyUSB3"), "/dev/ttyUSB3");
  EXPECT_EQ(TSerialEcgSourceBase::ResolvePortName("COM99"), ports.size() >= 99 ? ports[98] : "");

  TSerialEcgSource source;
  source.Connect(com);
  std::string password, port;
  EXPECT_TRUE(source.GetPassword(password));
  source.GetPort(port);
  EXPECT_EQ(port, com);
  unsetenv(TSerialEcgSourceBase::kExtraPortsVariable);
}

}  // namespace
}  // namespace kv
