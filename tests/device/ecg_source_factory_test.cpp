// Creating the configured source and searching for a connected electrocardiograph, with the
// serial device played by kalvo-devsim.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "kv_config.h"
#include "uEcgSourceFactory.h"
#include "uFileEcgSource.h"
#include "uSerialEcgSource.h"
#include "uUSBEcgSource.h"

namespace kv {
namespace {

// The cases expect an empty or unknown kind ("printer") to give the serial device's name, and the
// kind to be matched regardless of case and surrounding spaces (" usb "); names are given as the
// sources report them.
TEST(EcgSourceFactoryTest, CreatesTheKindNamed) {
  struct TCase {
    const char* kind;
    const char* name;
  } cases[] = {
      {"SERIAL", "ТЛ-3 ТЕЛМОРА"},
      {"", "ТЛ-3 ТЕЛМОРА"},
      {"printer", "ТЛ-3 ТЕЛМОРА"},
      {"SERIAL_DEVICE_EMULATION", "ТЛ-2 ТЕЛМОРА (эмуляция)"},
      {" usb ", "ТЛ-2 ТЕЛМОРА"},
      {"USB_EMULATION", "ТЛ-2 ТЕЛМОРА (эмуляция)"},
      {"file", "CVS File"},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.kind);
    // Every freshly created source must start disconnected, and GetName must answer without a
    // connection.
    const auto source = TEcgSourceFactory::CreateEcgSource(tc.kind);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->IsConnected());
    std::string name;
    source->GetName(name);
    EXPECT_EQ(name, tc.name);
  }
  // Names alone cannot show the class, so these casts check that an unknown kind "x" yields the
  // serial source and "usb" the USB source.
  EXPECT_NE(dynamic_cast<TSerialEcgSource*>(TEcgSourceFactory::CreateEcgSource("x").get()), nullptr);
  EXPECT_NE(dynamic_cast<TUSBEcgSource*>(TEcgSourceFactory::CreateEcgSource("usb").get()), nullptr);
}

// Each test gets its own settings file installed as the global configuration, and a USB folder
// that exists but is empty, so a search finds no USB device.
class EcgSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    // The global holds a plain pointer to the fixture's configuration; TearDown clears it before
    // the fixture's members are destroyed.
    gKVConfig = FConfig.get();
    std::filesystem::create_directories(FDir.File("usb"));
    setenv("KALVO_USB_FOLDER", FDir.File("usb").c_str(), 1);  // no USB device present
  }
  void TearDown() override {
    gKVConfig = nullptr;
    unsetenv("KALVO_USB_FOLDER");
    // Tests that list extra serial ports in this variable depend on its removal here so the list
    // does not carry over into later tests.
    unsetenv(TSerialEcgSourceBase::kExtraPortsVariable);
  }
  // Search results are judged by what the search leaves in the settings, read back through
  // ExpectConfigured.
  void Configure(const std::string& kind, const std::string& port) {
    FConfig->SetEcgSource(kind);
    FConfig->SetEcgPortName(port);
  }
  void ExpectConfigured(const std::string& kind, const std::string& port) {
    EXPECT_EQ(FConfig->GetEcgSource(), kind);
    EXPECT_EQ(FConfig->GetEcgPortName(), port);
  }

  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

// The kind is set in lower case but expected back in upper case, so a successful search writes the
// kind back normalised while keeping the port.
TEST_F(EcgSearchTest, ConfiguredSourceThatAnswersKeepsTheSettings) {
  testing::TDevsim device({"serial"});
  Configure("serial_device_emulation", device.Path());
  const TEcgSearchResult result = TEcgSourceFactory::SearchEcgDevice();
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.nameLine,
            "Обнаружен электрокардиограф, модель [ТЛ-2 ТЕЛМОРА (эмуляция)], на порту [" + device.Path() + "]");
  EXPECT_EQ(result.stateLine, "Тестирование выполнено успешно, электрокардиограф функционирует нормально");
  ExpectConfigured("SERIAL_DEVICE_EMULATION", device.Path());

  // A FILE source pointing at a valid 15,000-row recording also counts as found and keeps its
  // path.
  const std::string csv = FDir.File("rec.csv");
  testing::WriteRecording(csv, testing::MakeRecording());
  Configure("FILE", csv);
  EXPECT_TRUE(TEcgSourceFactory::SearchEcgDevice().found);
  ExpectConfigured("FILE", csv);
}

// The configured port does not exist; the extra ports, separated by colons, are a simulator with
// the wrong password, a missing path and a working simulator, so the search must skip the first
// two and store the third with kind SERIAL.
TEST_F(EcgSearchTest, FallsBackToTheFirstAnsweringSerialPortAndStoresIt) {
  testing::TDevsim wrong({"serial", "--wrong-password"});
  testing::TDevsim right({"serial"});
  const std::string ports = wrong.Path() + ":" + FDir.File("absent") + ":" + right.Path();
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, ports.c_str(), 1);
  Configure("SERIAL", FDir.File("gone"));
  const TEcgSearchResult result = TEcgSourceFactory::SearchEcgDevice();
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.nameLine, "Обнаружен электрокардиограф, модель [ТЛ-3 ТЕЛМОРА], на порту [" + right.Path() + "]");
  ExpectConfigured("SERIAL", right.Path());
}

// USB is configured but its folder is empty and the only other port fails the password, so nothing
// is found and both settings, even the odd port value, stay as they were.
TEST_F(EcgSearchTest, NothingAnsweringLeavesTheSettingsAlone) {
  testing::TDevsim wrong({"serial", "--wrong-password"});
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, wrong.Path().c_str(), 1);
  Configure("USB", "no such password");
  const TEcgSearchResult result = TEcgSourceFactory::SearchEcgDevice();
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.nameLine, "Электрокардиограф не обнаружен");
  EXPECT_EQ(result.stateLine, "Тестирование завершено с ошибкой. Электрокардиограф не функционирует");
  ExpectConfigured("USB", "no such password");
}

}  // namespace
}  // namespace kv
