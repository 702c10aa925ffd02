// The settings window's device searches on their own thread, against kalvo-devsim's devices:
// what they find, that they write nothing, and that a cancel ends them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "../device/bic_devsim_helpers.h"
#include "../utils/kv_tempdir_testing.h"
#include "kv_config.h"
#include "uDeviceSearch.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

// Each test gets its own temporary folder holding the configuration file and a "usb" device
// folder, and the folder's path goes to the search through KALVO_USB_FOLDER.
class DeviceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    // The global configuration points into this fixture's object; TearDown clears the pointer
    // before FConfig is destroyed, so no later code is left holding a dangling pointer.
    gKVConfig = FConfig.get();
    std::filesystem::create_directories(FDir.File("usb"));
    setenv("KALVO_USB_FOLDER", FDir.File("usb").c_str(), 1);
  }
  void TearDown() override {
    gKVConfig = nullptr;
    unsetenv("KALVO_USB_FOLDER");
    // Both tests that set the extra ports list have it removed here, so one test's simulated ports
    // never reach the next.
    unsetenv(TSerialEcgSourceBase::kExtraPortsVariable);
  }
  // Polls TakeResult every 20 ms and returns the first result. After 60 s without one it throws,
  // and gtest reports the test as failed instead of hanging.
  template <class TJob>
  static auto WaitResult(TJob& job) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (auto r = job.TakeResult()) return *r;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("search did not end");
  }
  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

TEST_F(DeviceSearchTest, FindsBothDevicesAndWritesNothing) {
  testing::TDevsim ecg({"serial"});
  testing::TBicDevsim bic(2);
  // The extra ports are joined with ":" into one list, and both simulated devices are offered to
  // each search.
  const std::string ports = ecg.Path() + ":" + bic.Path();
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, ports.c_str(), 1);
  const auto all = TSerialEcgSourceBase::SystemSerialPorts();
  const std::string bicCom = "COM" + std::to_string(all.size());

  TEcgSearchJob ecgJob;
  TBicSearchJob bicJob;
  ecgJob.Start([](const std::atomic<bool>& c, const TEcgSearchJob::TProgress& p) {
    return SearchEcgForOptions("SERIAL", "/nonexistent/tty", c, p);
  });
  // The ergometer search starts only after the electrocardiograph result is in, so the two
  // searches never probe the ports at the same time.
  const TEcgSearchResult e = WaitResult(ecgJob);
  bicJob.Start([](const std::atomic<bool>& c, const TBicSearchJob::TProgress& p) {
    return SearchBicForOptions(TBicControlFactory::kTypeVersion2, c, p);
  });
  const TBicSearchResult b = WaitResult(bicJob);

  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.kind, "SERIAL");
  // The port found is the simulator's own path, not the "/nonexistent/tty" passed to the search.
  EXPECT_EQ(e.port, ecg.Path());
  EXPECT_EQ(e.nameLine, "Обнаружен электрокардиограф, модель [ТЛ-3 ТЕЛМОРА], на порту [" + ecg.Path() + "]");
  EXPECT_TRUE(b.found.found);
  EXPECT_EQ(b.nameLine, "Обнаружен велоэргометр версии 2.0");
  EXPECT_EQ(b.stateLine, "Порт подключения [" + bic.Path() + "]");
  EXPECT_EQ(b.found.deviceType, TBicControlFactory::kTypeVersion2);
  // A search only returns what it found. None of these keys exists in the configuration
  // afterwards, so the user's settings stay as they were until they are saved.
  EXPECT_FALSE(FConfig->ValueExists("OPTIONS", "ECG_PORT_NAME"));
  EXPECT_FALSE(FConfig->ValueExists("OPTIONS", "BIC_PORT_NAME"));
  EXPECT_FALSE(FConfig->ValueExists("OPTIONS", "BIC_DEVICE_TYPE"));
}

// The other two kinds: the USB electrocardiograph in the device folder and the version-1 ergometer.
TEST_F(DeviceSearchTest, FindsTheUsbElectrocardiographAndTheVersionOneErgometer) {
  // The simulator is started in the same "usb" folder that the fixture names through
  // KALVO_USB_FOLDER.
  testing::TDevsim ecg({"usb", "--folder", FDir.File("usb")});
  testing::TBicDevsim bic(1);
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, bic.Path().c_str(), 1);
  const std::string bicCom = "COM" + std::to_string(TSerialEcgSourceBase::SystemSerialPorts().size());

  TEcgSearchJob ecgJob;
  ecgJob.Start([](const std::atomic<bool>& c, const TEcgSearchJob::TProgress& p) {
    return SearchEcgForOptions("USB", "", c, p);
  });
  const TEcgSearchResult e = WaitResult(ecgJob);
  EXPECT_TRUE(e.found) << e.nameLine;
  EXPECT_EQ(e.kind, "USB");
  EXPECT_EQ(e.nameLine.rfind("Обнаружен электрокардиограф, модель [", 0), 0u) << e.nameLine;

  TBicSearchJob bicJob;
  bicJob.Start([](const std::atomic<bool>& c, const TBicSearchJob::TProgress& p) {
    return SearchBicForOptions(TBicControlFactory::kTypeVersion1, c, p);
  });
  const TBicSearchResult b = WaitResult(bicJob);
  EXPECT_TRUE(b.found.found);
  EXPECT_EQ(b.nameLine, "Обнаружен велоэргометр версии 1.0");
  EXPECT_EQ(b.stateLine, "Порт подключения [" + bic.Path() + "]");
  EXPECT_EQ(b.found.deviceType, TBicControlFactory::kTypeVersion1);
}

// The same silent port is listed three times. tried counts every port the search reports through
// its progress callback, and the cancel comes once two ports have been reported.
TEST_F(DeviceSearchTest, ACancelEndsTheSearchAsNotFound) {
  // Version 1 takes half a second per port that opens; the cancel comes after the first.
  testing::TBicDevsim silent(2);  // answers only version 2
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, (silent.Path() + ":" + silent.Path() + ":" + silent.Path()).c_str(), 1);
  TBicSearchJob job;
  std::atomic<int> tried{0};
  job.Start([&tried](const std::atomic<bool>& c, const TBicSearchJob::TProgress& p) {
    // The wrapper counts the port before passing it on to the job's own progress callback.
    return SearchBicForOptions(TBicControlFactory::kTypeVersion1, c, [&](const std::string& port) {
      ++tried;
      p(port);
    });
  });
  while (tried < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  job.Cancel();
  const TBicSearchResult r = WaitResult(job);
  EXPECT_FALSE(r.found.found);
  EXPECT_EQ(r.nameLine, "Велоэргометр не обнаружен");
  // Fewer ports tried than kSearchPorts shows that the search stopped early and did not simply run
  // to its end.
  EXPECT_LT(tried.load(), TBicControlFactory::kSearchPorts);
}

}  // namespace
}  // namespace kv
