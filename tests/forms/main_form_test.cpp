// The main menu window: its caption, size, actions and the end of work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>

#include "../utils/kv_log_testing.h"
#include "fMain.h"
#include "kv_cp1251.h"

namespace {

TEST(MainForm, CaptionSizeAndTheSixActions) {
  kv::TMainF form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral(" Выберите опцию"));
  EXPECT_EQ(form.size(), QSize(505, 149));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Row {
    QAction* action;
    const char* name;
    const char* caption;
    bool enabled;
  };
  const Row rows[] = {
      {form.actNewEcgExam, "actNewEcgExam", "Экг покоя", false},
      {form.actNewBicExam, "actNewBicExam", "Велоэргометрия", false},
      {form.actShowCataog, "actShowCataog", "Картотека", false},
      {form.actShowOptions, "actShowOptions", "Настройки", true},
      {form.actShowHelp, "actShowHelp", "Справка", false},
      {form.actClose, "actClose", "Завершение работы", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.action->objectName(), QString::fromLatin1(r.name));
    EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
    EXPECT_EQ(r.action->isEnabled(), r.enabled);
    QToolButton* b = form.ButtonOf(r.action);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->defaultAction(), r.action);
  }
}

TEST(MainForm, EndOfWorkLogsTheChoiceAndClosesTheWindow) {
  kv::testing::TLogFolder folder;
  auto log = kv::testing::TLogFolder::OpenLog();
  kv::TMainF form;
  form.show();
  QSignalSpy closed(&form, &kv::TMainF::Closed);
  form.ButtonOf(form.actClose)->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form.isVisible());
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(10)));
  const std::string text = kv::Cp1251ToUtf8(kv::testing::ReadBytes(folder.LogFile()));
  EXPECT_NE(text.find("\t[USER]\tВыбрано - [Завершение работы (TAction)]\r\n"), std::string::npos) << text;
  log.reset();
  kv::gFileLog = nullptr;
}

}  // namespace
