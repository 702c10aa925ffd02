// The configured ergometer control and the port search, with kalvo-devsim's ergometers as the
// serial ports found after the system's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../utils/kv_tempdir_testing.h"
#include "bic_devsim_helpers.h"
#include "kv_config.h"
#include "uBicControl.h"
#include "uBicControlFactory.h"
#include "uBicControl_old.h"
#include "uBicControl_virt.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

class BicFactoryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh configuration file in its own temporary folder, published through the
  // global gKVConfig that the factory reads.
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    gKVConfig = FConfig.get();
  }
  void TearDown() override {
    // Clears the global and the extra-ports variable so the next test sees neither this
    // configuration nor this simulator's port.
    gKVConfig = nullptr;
    unsetenv(TSerialEcgSourceBase::kExtraPortsVariable);
  }

  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

TEST_F(BicFactoryTest, CreatesTheConfiguredControl) {
  // The port does not exist, yet each control type must still be created and keep the name.
  FConfig->SetBicPortName("/nonexistent/ttyBIC");
  const struct {
    int type;
    const char* kind;
  } cases[] = {{0, "version 1"}, {1, "version 2"}, {2, "virtual"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    FConfig->SetBicDeviceType(c.type);
    const auto control = TBicControlFactory::CreateBicControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPortName(), "/nonexistent/ttyBIC");
    // Type 0 gives the version 1 control, 1 the version 2 control and 2 the virtual one; exactly
    // one cast succeeds per case.
    EXPECT_EQ(dynamic_cast<TBicControl_old*>(control.get()) != nullptr, c.type == 0);
    EXPECT_EQ(dynamic_cast<TBicControl*>(control.get()) != nullptr, c.type == 1);
    EXPECT_EQ(dynamic_cast<TBicControl_virt*>(control.get()) != nullptr, c.type == 2);
  }
  // Type 3 is outside the known types; the factory raises EAssertionFailed whose text is pinned.
  FConfig->SetBicDeviceType(3);
  try {
    TBicControlFactory::CreateBicControl();
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()), "ERROR! Bicycle type do not supported yet! (src/device/uBicControlFactory, line 26)");
  }
}

TEST_F(BicFactoryTest, SearchFindsTheErgometerOfTheConfiguredProtocol) {
  const struct {
    int configuredType;
    int deviceVersion;
    bool found;
    int typeAfter;
    const char* message;
  } cases[] = {
      {1, 2, true, 1, "Обнаружен велоэргометр версии 2.0"},
      {2, 1, true, 0, "Обнаружен велоэргометр версии 1.0"},  // the virtual one is searched as version 1
      {0, 2, false, 0, "(unchanged)"},
      {1, 1, false, 1, "(unchanged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.configuredType << ", device version " << c.deviceVersion);
    testing::TBicDevsim sim(c.deviceVersion);
    // The simulator's pseudo-terminal joins the system's port list through the environment
    // variable, so it is the last port found.
    setenv(TSerialEcgSourceBase::kExtraPortsVariable, sim.Path().c_str(), 1);
    const auto ports = TSerialEcgSourceBase::SystemSerialPorts();
    ASSERT_FALSE(ports.empty());
    ASSERT_EQ(ports.back(), sim.Path());
    // Ports are reported by COM number counted from 1 in list order; with the simulator last,
    // three ports give "COM3".
    const std::string comName = "COM" + std::to_string(ports.size());
    FConfig->SetBicDeviceType(c.configuredType);
    FConfig->SetBicPortName("COM77");
    std::string message = "(unchanged)", port = "(unchanged)";
    // Not found leaves the message, the port and the stored settings as they were; found
    // overwrites the configured type and port name.
    EXPECT_EQ(TBicControlFactory::SearchBicControl(message, port), c.found);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(port, c.found ? comName : "(unchanged)");
    EXPECT_EQ(FConfig->GetBicDeviceType(), c.typeAfter);
    EXPECT_EQ(FConfig->GetBicPortName(), c.found ? comName : "COM77");
    if (c.found) {
      // The stored settings give a control that talks to the ergometer.
      const auto control = TBicControlFactory::CreateBicControl();
      EXPECT_TRUE(control->GetIsConnected());
    }
  }
}

}  // namespace
}  // namespace kv
