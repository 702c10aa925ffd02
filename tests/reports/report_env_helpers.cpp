// One application object for the report tests: fonts need it.
#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

class ReportEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kalvo_reports_tests";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  QGuiApplication* app = nullptr;
};

[[maybe_unused]] const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new ReportEnvironment);

}  // namespace
