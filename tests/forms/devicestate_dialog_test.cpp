// The waiting dialog of a device test as the program shows it: the last error, the countdown and
// "Отмена" over the retry logic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "fmDeviceStateInfo.h"
#include "kv_exceptions.h"
#include "screenshot_testing.h"

namespace kv {
namespace {

// Looks at the dialog every few milliseconds while it is up; its one-second tick is made 1 ms so
// that a retry comes at once.
class TDialogWatch {
 public:
  explicit TDialogWatch(std::function<void(TDeviceStateInfoF*)> onShown) : FOnShown(std::move(onShown)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<TDeviceStateInfoF*>(QApplication::activeModalWidget());
      if (d == nullptr || !d->isVisible()) return;
      if (d->tmTick->interval() != 1) {
        Errors.push_back(d->meError->toPlainText().toStdString());
        Captions.push_back(d->windowTitle().toStdString());
        d->tmTick->setInterval(1);
        if (FOnShown) FOnShown(d);
      }
    });
    FTimer.start();
  }
  std::vector<std::string> Errors, Captions;

 private:
  std::function<void(TDeviceStateInfoF*)> FOnShown;
  QTimer FTimer;
};

TEST(DeviceStateDialog, ShowsTheErrorAndClosesWhenTheDeviceAnswers) {
  InstallDeviceStateDialog();
  int calls = 0;
  TDialogWatch watch([](TDeviceStateInfoF* d) { testing::SaveScreenshot(d, "device_state_waiting"); });
  const bool ok = TDeviceStateInfo::Execute("Тестирование оборудования", [&] {
    if (++calls == 1) throw EKvException("Электрокардиограф не отвечает");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(watch.Errors.size(), 1u);
  EXPECT_EQ(watch.Errors[0], "Электрокардиограф не отвечает");
  EXPECT_EQ(watch.Captions[0], "Тестирование оборудования");
  TDeviceStateInfo::SetViewFactory(nullptr);
}

TEST(DeviceStateDialog, CancelEndsWithoutAnotherTest) {
  InstallDeviceStateDialog();
  int calls = 0;
  TDialogWatch watch([](TDeviceStateInfoF* d) {
    d->tmTick->stop();  // no retry before the click
    d->btnCancel->click();
  });
  const bool ok = TDeviceStateInfo::Execute("Тестирование оборудования", [&] {
    ++calls;
    throw EKvException("нет ответа");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 1);
  TDeviceStateInfo::SetViewFactory(nullptr);
}

}  // namespace
}  // namespace kv
