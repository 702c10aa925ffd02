// One application object for the drawing and report tests: fonts need it.
#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

class RenderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kalvo_tests";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  QGuiApplication* app = nullptr;
};

[[maybe_unused]] const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new RenderEnvironment);

}  // namespace
