// What the windows leave in the log: the user's choices and the exceptions that reach the
// message loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>
#include <thread>

#include "../kv_log_testing.h"
#include "kv_application.h"
#include "kv_cp1251.h"
#include "kv_ehandler.h"
#include "kv_exceptions.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace {

using kv::testing::ReadBytes;

// Each test gets its own log folder and an open file log. The folder is declared before the log,
// so it is built first and destroyed last.
class GuiLog : public ::testing::Test {
protected:
  // Waits up to ten seconds for the log writer to go idle, so every queued line is in the file. It
  // then reads the raw bytes and converts them from CP1251 to UTF-8, so they can be compared with
  // the UTF-8 literals. A timeout is a non-fatal failure, and the file is still read.
  std::string LogText() {
    EXPECT_TRUE(log->WaitIdle(std::chrono::seconds(10)));
    return kv::Cp1251ToUtf8(ReadBytes(folder.LogFile()));
  }
  // Closes the log first, then clears the global gFileLog so it is not left pointing at the
  // destroyed log.
  void TearDown() override {
    log.reset();
    kv::gFileLog = nullptr;
  }
  kv::testing::TLogFolder folder;
  std::unique_ptr<kv::TFileLog> log = kv::testing::TLogFolder::OpenLog();
};

// Only the first check pins the level and code fields. An action is named "TAction", and a
// button's "&" mnemonic is dropped from its caption.
TEST_F(GuiLog, UserActionLinesNameCaptionAndSender) {
  QAction action(QStringLiteral("Экг покоя"));
  QPushButton push(QStringLiteral("&Продолжить"));
  push.setObjectName(QStringLiteral("btnOk"));
  QToolButton tool;
  tool.setText(QStringLiteral("Печать"));
  tool.setObjectName(QStringLiteral("sbPrint"));
  kv::TLogHelper::LogUA(&action);
  kv::TLogHelper::LogUA(&push);
  kv::TLogHelper::LogUA(&tool);

  const std::string text = LogText();
  EXPECT_NE(text.find("\tINF:0x0000\t[USER]\tВыбрано - [Экг покоя (TAction)]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[USER]\tВыбрано - [Продолжить (btnOk)]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[USER]\tВыбрано - [Печать (sbPrint)]\r\n"), std::string::npos) << text;
}

TEST_F(GuiLog, UnsupportedSenderIsReportedThenLoggedWithEmptyFields) {
  QString shown;
  // The zero-delay timer fires inside the modal box's own event loop, records its text and accepts
  // it. Without it, LogUA would wait for the user.
  QTimer::singleShot(0, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  QCheckBox box(QStringLiteral("Флажок"));
  kv::TLogHelper::LogUA(&box);
  EXPECT_EQ(shown, QStringLiteral("[QCheckBox] объект не поддерживается для протоколирования пользовательских действий!"));
  EXPECT_NE(LogText().find("[USER]\tВыбрано - [ ()]\r\n"), std::string::npos);
}

TEST_F(GuiLog, ExceptionReachingTheLoopIsLoggedTwiceAndShownOnceAndTheLoopGoesOn) {
  std::vector<std::string> shown;
  // Collects shown messages in the vector instead of a dialog.
  kv::TEHandler::SetMessageSink([&shown](const std::string& text) { shown.push_back(text); });
  QAction failing(QStringLiteral("Печать"));
  // The percent sign must come through unchanged in both the shown text and the log.
  QObject::connect(&failing, &QAction::triggered, [] { throw kv::EKvException("Принтер недоступен: 100%"); });
  QAction cancelled(QStringLiteral("Отмена"));
  // kv::Abort is a silent abort: nothing is shown and no log line mentions the action.
  QObject::connect(&cancelled, &QAction::triggered, [] { kv::Abort(); });

  bool after = false;
  QTimer::singleShot(0, &failing, &QAction::trigger);
  QTimer::singleShot(0, &cancelled, &QAction::trigger);
  // The 20 ms timer can only end the loop if the loop survived both triggered exceptions.
  QTimer::singleShot(20, [&after] {
    after = true;
    QApplication::exit(0);
  });
  QApplication::exec();
  // Restored before any ASSERT can return early, so the sink never outlives the local vector it
  // captures.
  kv::TEHandler::SetMessageSink(&kv::TKvApplication::ShowReport);  // the application's own sink

  EXPECT_TRUE(after) << "the loop goes on after the exception";
  ASSERT_EQ(shown.size(), 1u) << "a silent abort shows nothing";
  EXPECT_EQ(shown[0], "Принтер недоступен: 100%");
  const std::string text = LogText();
  const auto first = text.find("\tERR:0x0000\t[CORE]\tApplication handled action Принтер недоступен: 100%;");
  ASSERT_NE(first, std::string::npos) << text;
  // Searching from the first match requires the plain ERR line to come after the "Application
  // handled action" line.
  EXPECT_NE(text.find("\tERR:0x0000\t[CORE]\tПринтер недоступен: 100%;", first), std::string::npos) << text;
  EXPECT_EQ(text.find("Отмена"), std::string::npos);
}

TEST_F(GuiLog, ReportMadeOnAWorkerThreadIsShownOnTheMainThread) {
  QString shown;
  bool onMainThread = false;
  QTimer poll;
  // Polls every 10 ms for the modal box, records its text and the thread it ran on, then ends the
  // loop with 0.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      onMainThread = QThread::currentThread() == qApp->thread();
      box->accept();
      QApplication::exit(0);
    }
  });
  std::thread worker([] {  // e.g. a worker's database connection that fails to open
    // The shown text joins the user message, a separator and the exception's text under a
    // technical-information heading.
    kv::TEHandler::Perform(std::runtime_error("нет связи"), "Ошибка! Подключение к базе данных не завершено.");
  });
  worker.join();  // the worker does not wait for the user
  QTimer giveUp;  // scoped: must not end a later test's loop
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QApplication::exit(1); });
  // If no box appears within ten seconds, exec returns 1 instead of 0.
  giveUp.start(10000);
  poll.start(10);
  EXPECT_EQ(QApplication::exec(), 0) << "no box was shown";
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(shown, QStringLiteral("Ошибка! Подключение к базе данных не завершено.\n---\nТехническая информация:\nнет связи"));
}

}  // namespace
