// Every window's controls carry an object name and an accessible name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLineEdit>
#include <QPushButton>

#include "../db/db_testing.h"
#include "../model/review_photos_testing.h"
#include "accessibility_testing.h"
#include "windows_testing.h"

namespace kv {
namespace {

class TAccessibilityTest : public testing::TDbTest {};

TEST_F(TAccessibilityTest, EveryControlIsNamed) {
  TPhotoList photos = testing::ThreeLudbStages();
  TPreparedReport report;
  report.Pages.resize(1);
  const testing::TWindowMakers windows = testing::EveryWindow(photos, report);
  // The check itself finds a button without an object name and an edit without any name.
  QWidget probe;
  auto* b = new QPushButton(QStringLiteral("Да"), &probe);
  new QLineEdit(&probe);
  EXPECT_EQ(testing::UnnamedControls(&probe).size(), 2u);
  b->setObjectName(QStringLiteral("btnYes"));
  EXPECT_EQ(testing::UnnamedControls(&probe).size(), 1u);

  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    std::unique_ptr<QWidget> w = make();
    w->show();
    EXPECT_EQ(testing::UnnamedControls(w.get()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv
