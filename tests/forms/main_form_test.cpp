// The main menu window: its caption, size, actions and the end of work.
#include <gtest/gtest.h>

#include <QDir>

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../utils/kv_log_testing.h"
#include "fHelp.h"
#include "kv_report_output.h"
#include "fMain.h"
#include "fOptions.h"
#include "kv_cp1251.h"
#include "kv_ehandler.h"
#include "modal_driver_testing.h"

namespace {

// Builds the menu window without showing it and checks the fixed caption, the 505 by 149 size and
// the missing minimize and maximize hints. For each action it checks the object name, caption,
// enabled state and the tool button that carries it.
TEST(MainForm, CaptionSizeAndTheSixActions) {
  kv::TMainF form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral(" Выберите опцию"));
  EXPECT_EQ(form.size(), QSize(505, 149));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

  // One expected action: the pointer taken from the form, the object name it must have, its
  // visible caption and whether it starts enabled.
  struct Row {
    QAction* action;
    const char* name;
    const char* caption;
    bool enabled;
  };
  const Row rows[] = {
      {form.actNewEcgExam, "actNewEcgExam", "Экг покоя", true},
      {form.actNewBicExam, "actNewBicExam", "Велоэргометрия", true},
      {form.actShowCataog, "actShowCataog", "Картотека", true},
      {form.actShowOptions, "actShowOptions", "Настройки", true},
      {form.actShowHelp, "actShowHelp", "Справка", true},
      {form.actClose, "actClose", "Завершение работы", true},
  };
  for (const Row& r : rows) {
    // Each failure below is tagged with the action's name, so one failing row does not hide which
    // action it was.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.action->objectName(), QString::fromLatin1(r.name));
    EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
    EXPECT_EQ(r.action->isEnabled(), r.enabled);
    // ASSERT ends the test on a null button before defaultAction is called on it.
    QToolButton* b = form.ButtonOf(r.action);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->defaultAction(), r.action);
  }
}

TEST(MainForm, EndOfWorkLogsTheChoiceAndClosesTheWindow) {
  // The folder object gives the log a place of its own, and OpenLog starts the file log that the
  // click writes to.
  kv::testing::TLogFolder folder;
  auto log = kv::testing::TLogFolder::OpenLog();
  kv::TMainF form;
  form.show();
  // The spy must exist before the click, because Closed is counted only from the moment it is
  // connected.
  QSignalSpy closed(&form, &kv::TMainF::Closed);
  form.ButtonOf(form.actClose)->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form.isVisible());
  // Log lines are written on their own schedule, so the file is read only once the log reports
  // idle, or the test stops after 10 s.
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(10)));
  // The file holds CP1251 bytes and is converted to UTF-8 before the search. The expected line is
  // tab-separated and ends with CR LF.
  const std::string text = kv::Cp1251ToUtf8(kv::testing::ReadBytes(folder.LogFile()));
  EXPECT_NE(text.find("\t[USER]\tВыбрано - [Завершение работы (TAction)]\r\n"), std::string::npos) << text;
  // The log is released and the global pointer is cleared, so nothing after this test writes
  // through a log bound to this folder.
  log.reset();
  kv::gFileLog = nullptr;
}

// Without a database the activation says why, opens the settings on the database page and gives
// up the action; it is not repeated on every later activation, the menu's settings still open.
class MainFormDbTest : public kv::testing::TDbConfigTest {};

TEST_F(MainFormDbTest, WithoutADatabaseActivationExplainsAndOpensTheDatabaseSettingsOnce) {
  // missing.fdb is never created, so the thread connection opened next fails and reports one error
  // to the sink.
  FConfig->SetConnString("Location=" + FDir.File("missing.fdb"));
  kv::TKvDb::CreateThreadConn();
  std::vector<std::string> errors;
  kv::TEHandler::SetMessageSink([&](const std::string& t) { errors.push_back(t); });
  kv::testing::TModalDriver driver;
  std::vector<int> pagesShown;
  // Each call queues one handler. The handler waits for a visible settings window, records its
  // current page, saves a screenshot and cancels. shot is a literal captured by value because the
  // handler runs after this lambda returns.
  auto cancelOptions = [&](const char* shot) {
    driver.Then([&pagesShown, shot](QWidget* w) {
      auto* o = qobject_cast<kv::TOptionsF*>(w);
      if (o == nullptr || !o->isVisible()) return false;
      pagesShown.push_back(o->pcMain->currentIndex());
      kv::testing::SaveScreenshot(o, shot);
      o->btnCancel->click();
      return true;
    });
  };
  // This is queued before the form exists, because the activation below opens the settings as a
  // modal window.
  cancelOptions("options_no_database");

  kv::TMainF form;
  form.show();
  // The activation event is sent synchronously, so the connection check runs inside sendEvent and
  // does not depend on a window manager.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  // The test first waits until the handler has been used up, then until no modal window is left,
  // so both the notice and the settings are closed before checking.
  ASSERT_TRUE(kv::testing::PumpUntil([&] { return !driver.Pending(); }));
  kv::testing::PumpUntil([] { return QApplication::activeModalWidget() == nullptr; });
  EXPECT_EQ(pagesShown, std::vector<int>{kv::TOptionsF::pgDatabase});
  // rfind with position 0 tests that the notice starts with this sentence, whatever follows it.
  ASSERT_EQ(driver.Texts().size(), 1u) << ::testing::PrintToString(driver.Texts());
  EXPECT_EQ(driver.Texts()[0].rfind("Продолжение работы невозможно т.к. отсутствует подключение к базе данных.", 0), 0u)
      << driver.Texts()[0];
  EXPECT_EQ(errors.size(), 1u) << "the failed connection is reported";

  QApplication::sendEvent(&form, &activate);
  // The condition never holds, so this pumps events for 300 ms, time for any second notice or
  // settings window to appear. The counts must stay at one.
  kv::testing::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(pagesShown.size(), 1u);
  EXPECT_EQ(driver.Texts().size(), 1u);

  cancelOptions("options_from_menu");
  // The menu's own settings button opens on the equipment page and shows no notice. Because the
  // dialog runs modally inside click, the results can be checked right after it.
  form.ButtonOf(form.actShowOptions)->click();
  EXPECT_EQ(pagesShown.size(), 2u);
  EXPECT_EQ(pagesShown.back(), kv::TOptionsF::pgEquipment);

  // Every action still checks: the catalog and an examination do not open, the notice and the
  // database page come back each time, and the menu stays.
  for (QAction* action : {form.actShowCataog, form.actNewBicExam}) {
    cancelOptions("options_from_action");
    QTest::mouseClick(form.ButtonOf(action), Qt::LeftButton);
    kv::testing::PumpUntil([&] { return !driver.Pending(); });
    kv::testing::PumpUntil([] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_EQ(pagesShown.back(), kv::TOptionsF::pgDatabase);
    EXPECT_TRUE(form.isVisible());
  }
  // The total is one notice from the first activation plus one for each of the two actions. The
  // settings button added none.
  EXPECT_EQ(driver.Texts().size(), 3u);
  kv::TEHandler::SetMessageSink(nullptr);
}

}  // namespace

namespace {

// "Справка" opens the help with this installation's files.
TEST_F(MainFormDbTest, HelpTellsTheButtonsAndWhereTheFilesAre) {
  // The connection string carries user and password. The help must show the location and never the
  // Password key.
  FConfig->SetConnString("Location=dbhost:/var/db/kalvo.fdb;User=SYSDBA;Password=A1B2C3");
  kv::testing::TModalDriver driver;
  QString text;
  // The help opens modally inside the click, so this handler copies its text before the window
  // closes and the click returns.
  driver.Then([&](QWidget* w) {
    auto* h = qobject_cast<kv::THelpF*>(w);
    if (h == nullptr) return false;
    text = h->tbText->toPlainText();
    kv::testing::SaveScreenshot(h, "help");
    h->btnClose->click();
    return true;
  });
  kv::TMainF form;
  form.show();
  form.ButtonOf(form.actShowHelp)->click();
  EXPECT_TRUE(text.contains(QStringLiteral("Велоэргометрия")));
  EXPECT_TRUE(text.contains(QString::fromStdString(FConfig->FileName()))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("dbhost:/var/db/kalvo.fdb"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Подключение устройств")));
  EXPECT_FALSE(text.contains(QStringLiteral("Password"))) << "where the database lies, not how to log in";
  // What it says is what the program does: reports go to a real folder, F6 calms.
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(kv::ReportPdfFolder()))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("не задана"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("F6 — успокоение"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("выберите порт"))) << "no window offers a port to choose";
}

}  // namespace
