// One application object for a whole GUI test program (the GUI and the window tests share it).
#include <gtest/gtest.h>

#include "kv_application.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kalvo_tests";
    static char* argv[] = {name, nullptr};
    app = new kv::TKvApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  kv::TKvApplication* app = nullptr;
};

[[maybe_unused]] const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
