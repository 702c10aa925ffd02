// One application object for the whole GUI test program.
#include <gtest/gtest.h>

#include "kv_application.h"

namespace {

// Builds one application object before the first test and deletes it after the last, so every GUI
// test shares it.
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Static, so argc and argv stay valid for as long as the application object lives.
    static int argc = 1;
    static char name[] = "kalvo_forms_tests";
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
