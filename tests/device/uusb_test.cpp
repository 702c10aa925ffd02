// The USB electrocardiograph driven through kalvo-devsim's device objects, as the workstation uses it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "kv_smintmatrix.h"
#include "uEcgPresence.h"
#include "uEcgSourceFactory.h"
#include "uIOCTL.h"
#include "uUSBEcgSource.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword0 = "ТЛ2-000";
constexpr const char* kPassword1 = "ТЛ2-001";
// A row whose lead values tell the computed leads taken before the inversion from those taken after.
constexpr int kEdgeRow = 45;

int16_t Neg(int16_t v) { return static_cast<int16_t>(-static_cast<int32_t>(v)); }

class UsbEcgSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KALVO_USB_FOLDER", FDir.Path().c_str(), 1);
    FRecording = testing::MakeRecording();
    FRecording[leadI][kEdgeRow] = -32768;
    FRecording[leadIII][kEdgeRow] = -1;
    FCsv = FDir.File("recording.csv");
    testing::WriteRecording(FCsv, FRecording);
  }
  void TearDown() override { unsetenv("KALVO_USB_FOLDER"); }

  std::unique_ptr<testing::TDevsim> Device(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"usb", "--folder", FDir.Path().string(), "--csv", FCsv};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<testing::TDevsim>(args);
  }

  // Block k after a start as the source must deliver it: the device sends the negated recorded
  // leads of rows 20k..20k+19; the source computes the other leads from them, then negates all.
  TSmintM Expected(size_t k) const {
    TSmintM device(12, TSmintV(20, 0));
    for (int lead : kRecordedLeads12)
      for (size_t s = 0; s < 20; ++s)
        device[lead][s] = Neg(FRecording[lead][(k * 20 + s) % testing::kRecordingRows]);
    CalculateExtChannels(device);
    for (auto& lead : device)
      for (auto& v : lead) v = Neg(v);
    return device;
  }

  void ExpectStream(const std::vector<TSmintM>& blocks, size_t firstBlock) const {
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i], Expected(firstBlock + i)) << "block " << firstBlock + i;
    }
  }

  testing::TTempDir FDir;
  TSmintM FRecording;
  std::string FCsv;
};

TEST_F(UsbEcgSourceTest, SearchListsPasswordsAndConnectOpensTheMatchingDeviceOnly) {
  TUSBEcgSourceBase search;
  std::vector<std::string> list = {"stale"};
  EXPECT_FALSE(search.GetAvailableDevices(list));
  EXPECT_TRUE(list.empty());

  auto device = Device({"--count", "2"});
  ASSERT_TRUE(search.GetAvailableDevices(list));
  EXPECT_EQ(list, (std::vector<std::string>{kPassword0, kPassword1}));

  TUSBEcgSource source;
  source.Connect(kPassword1);
  ASSERT_TRUE(source.IsConnected());
  std::string port, password, info, name;
  source.GetPort(port);
  source.GetName(name);
  EXPECT_EQ(port, kPassword1);
  EXPECT_EQ(name, "ТЛ-2 ТЕЛМОРА");
  EXPECT_TRUE(source.GetPassword(password));
  EXPECT_EQ(password, kPassword1);
  EXPECT_TRUE(source.GetManufactureInfo(info));
  EXPECT_FALSE(info.empty());

  // A device is opened exclusively: while it is in use nobody else gets it, nor lists it.
  TUSBEcgSource second;
  second.Connect(kPassword1);
  EXPECT_FALSE(second.IsConnected());
  // Connect opened device 0 on its way (its password did not match); the device object notices
  // that hang-up on its own thread, so device 0 may take a moment to be free again.
  const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!search.GetAvailableDevices(list) && std::chrono::steady_clock::now() < listed)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(list, std::vector<std::string>{kPassword0});

  for (const char* other : {"ТЛ2-002", "тл2-000", ""}) {
    TUSBEcgSource missing;
    missing.Connect(other);
    EXPECT_FALSE(missing.IsConnected()) << other;
    EXPECT_FALSE(missing.GetPassword(password));
    EXPECT_FALSE(missing.IsAlive());
  }
  source.Disconnect();
  EXPECT_FALSE(source.IsConnected());
  source.GetPort(port);
  EXPECT_TRUE(port.empty());
  // The device object notices the hang-up on its own thread: once it has, the device is free.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    second.Connect(kPassword1);
    if (second.IsConnected() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(second.IsConnected());
}

TEST_F(UsbEcgSourceTest, FactoryCreatesTheUsbKinds) {
  auto usb = TEcgSourceFactory::CreateEcgSource("USB");
  auto emulated = TEcgSourceFactory::CreateEcgSource("USB_EMULATION");
  ASSERT_NE(dynamic_cast<TUSBEcgSource*>(usb.get()), nullptr);
  ASSERT_NE(dynamic_cast<TUSBEcgEmulatedSource*>(emulated.get()), nullptr);
  std::string name;
  emulated->GetName(name);
  EXPECT_EQ(name, "ТЛ-2 ТЕЛМОРА (эмуляция)");
}

TEST_F(UsbEcgSourceTest, StreamsNegatedBlocksAtTheDeviceRateAndRestarts) {
  auto device = Device();
  TUSBEcgSource source;
  TestEcgSourcePresence(source, kPassword0);
  testing::TBlockSink sink;
  const auto started = Clock::now();
  source.Start(&testing::TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(50, 15s));
  // The device has 50 blocks only 50 x 40 ms after the start.
  EXPECT_GE(Clock::now() - started, 1990ms);
  EXPECT_TRUE(source.IsAlive());

  // Control requests share the handle with the reading thread.
  for (int i = 0; i < 20; ++i) {
    std::string password;
    EXPECT_TRUE(source.GetPassword(password));
    EXPECT_EQ(password, kPassword0);
  }
  source.Stop();
  EXPECT_FALSE(source.IsReadThreadRunning());
  const std::vector<TSmintM> blocks = sink.Blocks();
  ASSERT_GE(blocks.size(), 50u);
  ExpectStream(blocks, 0);

  // The edge row: I = -32768 and III = -1 as delivered. Taken before the inversion, aVL is
  // -((-32768 - 1) / 2) = 16384; taken after it would be (-32768 + 1) / 2 = -16383.
  const TSmintM& edge = blocks[kEdgeRow / 20];
  const size_t s = kEdgeRow % 20;
  EXPECT_EQ(edge[leadI][s], -32768);
  EXPECT_EQ(edge[leadIII][s], -1);
  EXPECT_EQ(edge[leadII][s], 32767);
  EXPECT_EQ(edge[leadAVR][s], -32767);
  EXPECT_EQ(edge[leadAVL][s], 16384);
  EXPECT_EQ(edge[leadAVF][s], 16383);

  // Stopped: nothing more arrives.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink.Count(), blocks.size());

  // A restart plays from the beginning again.
  sink.Clear();
  source.Start(&testing::TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(5, 10s));
  source.Stop();
  ExpectStream(sink.Blocks(), 0);
}

TEST_F(UsbEcgSourceTest, EmulatedSourceStartsTheDeviceTestSignal) {
  auto device = Device();
  TUSBEcgEmulatedSource source;
  TestEcgSourcePresence(source, kPassword0);
  testing::TBlockSink sink;
  source.Start(&testing::TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(10, 10s));
  source.Stop();
  const std::vector<TSmintM> blocks = sink.Blocks();
  // Not the recording (that is what the start command plays), but a signal with its computed leads.
  EXPECT_NE(blocks[0], Expected(0));
  bool nonZero = false;
  for (const TSmintM& b : blocks) {
    TSmintM values = b;
    for (auto& lead : values)
      for (auto& v : lead) v = Neg(v);
    CalculateExtChannels(values);
    for (auto& lead : values)
      for (auto& v : lead) v = Neg(v);
    EXPECT_EQ(values, b);
    for (int lead : kRecordedLeads12)
      for (int16_t v : b[lead]) nonZero = nonZero || v != 0;
  }
  EXPECT_TRUE(nonZero);
}

TEST_F(UsbEcgSourceTest, SilentDeviceIsNotAliveAfterThreeSecondsAndRecovers) {
  // 25 blocks after the start, then 4.5 s without data.
  auto device = Device({"--stall", "4500", "--stall-after", "500"});
  TUSBEcgSource source;
  TestEcgSourcePresence(source, kPassword0);
  testing::TBlockSink sink;
  source.Start(&testing::TBlockSink::Callback, &sink);
  ASSERT_TRUE(sink.WaitFor(25, 10s));

  size_t seen = sink.Count();
  auto lastChange = Clock::now();
  const auto deadline = lastChange + 15s;
  while (source.IsAlive() && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    if (sink.Count() != seen) {
      seen = sink.Count();
      lastChange = Clock::now();
    }
  }
  ASSERT_FALSE(source.IsAlive());
  EXPECT_EQ(seen, 25u);
  EXPECT_GE(Clock::now() - lastChange, 2500ms);  // 3 s of silence, less what polling missed
  EXPECT_TRUE(source.IsConnected());

  // The device comes back: data flows on from where it stopped and the source is alive again.
  ASSERT_TRUE(sink.WaitFor(30, 15s));
  EXPECT_TRUE(source.IsAlive());
  source.Stop();
  ExpectStream(sink.Blocks(), 0);
}

TEST_F(UsbEcgSourceTest, WrongPasswordFailsThePresenceTest) {
  auto device = Device({"--wrong-password"});
  TUSBEcgSourceBase search;
  std::vector<std::string> list;
  ASSERT_TRUE(search.GetAvailableDevices(list));
  EXPECT_EQ(list, std::vector<std::string>{"НЕ-ТЛ2-000"});

  TUSBEcgSource source;
  try {
    TestEcgSourcePresence(source, kPassword0);
    FAIL() << "the presence test passed";
  } catch (const TEcgSourceException& e) {
    EXPECT_STREQ(e.what(),
                 "Электрокардиограф [ТЛ-2 ТЕЛМОРА] на порту [ТЛ2-000] не обнаружен. Убедитесь, что "
                 "устройство подключено. Если подключено, то возможно зависло - не останавливая "
                 "обследование, отключите устройство на пару секунд и включите снова.");
  }
  EXPECT_FALSE(source.IsConnected());
}

TEST_F(UsbEcgSourceTest, GarbageAnswersFailWithAClearReason) {
  auto device = Device({"--garbage"});
  TUSBEcgSourceBase search;
  std::vector<std::string> list;
  EXPECT_FALSE(search.GetAvailableDevices(list));
  EXPECT_NE(LastDeviceError().find("неверный ответ устройства"), std::string::npos) << LastDeviceError();
  EXPECT_NE(LastDeviceError().find("telmora2-000"), std::string::npos) << LastDeviceError();

  // Straight through the unit: the device opens, but no request succeeds. (The search's hang-up
  // is noticed by the device object on its own thread: until then the device is still busy.)
  TDeviceHandle handle = kInvalidDeviceHandle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((handle = DeviceTransport().Open(DeviceObjectName(0))) == kInvalidDeviceHandle &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(handle, kInvalidDeviceHandle);
  int16_t samples[kEcgReadSamples] = {};
  std::string text = "kept";
  EXPECT_FALSE(QueryPassword(handle, text));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(StartStopDevice(handle, dmStart));
  EXPECT_FALSE(Read_EcgData(handle, leadV1, samples));
  EXPECT_NE(LastDeviceError().find("неверный ответ устройства"), std::string::npos) << LastDeviceError();
  CloseDevice(handle);
  EXPECT_EQ(handle, kInvalidDeviceHandle);

  TUSBEcgSource source;
  EXPECT_THROW(TestEcgSourcePresence(source, kPassword0), TEcgSourceException);
}

}  // namespace
}  // namespace kv
