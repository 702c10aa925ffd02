// The waiting dialog's logic with the plain view: the ticks run without waiting.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../utils/kv_log_testing.h"
#include "kv_cp1251.h"
#include "uDeviceStateInfo.h"

namespace kv {
namespace {

// The plain view without real waits; cancels at the given tick (counted from 1) if asked to.
struct TDialog {
  // Set when the dialog logic asks the factory for its view, so the tick callback can reach it;
  // null until then.
  TPlainDeviceStateView* view = nullptr;
  int ticks = 0;
  // 0 never cancels, since ticks is incremented before the comparison and starts at 0.
  int cancelAtTick = 0;
  int settles = 0;
  std::vector<std::string> labels;  // the countdown label at each tick

  TDeviceStateInfo::TViewFactory Factory() {
    return [this](TDeviceStateInfo& logic) -> std::unique_ptr<IDeviceStateView> {
      // The tick callback stands in for the view's one-second wait: it records the countdown
      // label, counts the tick and cancels on the chosen one, so no real time passes.
      auto v = std::make_unique<TPlainDeviceStateView>(logic, [this](uint32_t ms) {
        EXPECT_EQ(ms, 1000u);
        labels.push_back(view->AttemptsText());
        if (++ticks == cancelAtTick) view->RequestCancel();
      });
      view = v.get();
      return v;
    };
  }
  bool Execute(const TDeviceTestCallback& callback) {
    // The last lambda is the settle wait given to Execute; it too must ask for 1000 ms and is
    // counted in settles.
    return TDeviceStateInfo::Execute("Тестирование оборудования", callback, Factory(), [this](uint32_t ms) {
      EXPECT_EQ(ms, 1000u);
      ++settles;
    });
  }
};

TEST(DeviceStateInfoTest, PassingTestShowsNoDialogAndLogsOneLine) {
  testing::TLogFolder folder;
  auto log = testing::TLogFolder::OpenLog();
  TDialog dialog;
  int calls = 0;
  // A callback that does not throw makes Execute return true with no tick, so no countdown runs.
  EXPECT_TRUE(dialog.Execute([&] { ++calls; }));
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(5)));
  // The global log is detached and the log closed before the file is read back; its single line
  // must be a warning naming the dialog.
  gFileLog = nullptr;
  log.reset();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.ticks, 0);
  const auto lines = testing::ReadLogLines(folder.LogFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(Cp1251ToUtf8(lines[0]).find("WAR"), std::string::npos);
  EXPECT_NE(Cp1251ToUtf8(lines[0]).find("Отображение диалога [Тестирование оборудования].."), std::string::npos);
}

TEST(DeviceStateInfoTest, RetriesEveryFiveTicksUntilTheDeviceAnswers) {
  TDialog dialog;
  int calls = 0;
  const bool ok = dialog.Execute([&] {
    ++calls;
    // The first failure starts the countdown; each later call sees the testing text and the error
    // of the call before it.
    if (calls == 1) throw EKvException("первая ошибка");
    EXPECT_EQ(dialog.view->AttemptsText(), TDeviceStateInfo::kTestingText);
    EXPECT_EQ(dialog.view->ErrorText(), calls == 2 ? "первая ошибка" : "вторая ошибка");
    if (calls == 2) throw EKvException("вторая ошибка");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(calls, 3);
  // Two failures each run one countdown of ticks; the expected labels count 5 down to 1 for each
  // retry.
  EXPECT_EQ(dialog.ticks, 2 * TDeviceStateInfo::kCountdownSeconds);
  std::vector<std::string> expected;
  for (int retry = 0; retry < 2; ++retry) {
    for (int left = 5; left >= 1; --left) {
      expected.push_back("Следующее попытка тестирования будет предпринята через " + std::to_string(left) + " сек.");
    }
  }
  EXPECT_EQ(dialog.labels, expected);
  // One settle wait per retry.
  EXPECT_EQ(dialog.settles, 2);
}

TEST(DeviceStateInfoTest, CancelWhileWaitingEndsWithoutAnotherTest) {
  TDialog dialog;
  // Cancelling at the third tick stops mid-countdown: Execute returns false and the callback is
  // not called again.
  dialog.cancelAtTick = 3;
  int calls = 0;
  const bool ok = dialog.Execute([&] {
    ++calls;
    throw EKvException("нет ответа");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog.ticks, 3);
}

TEST(DeviceStateInfoTest, ForeignExceptionsAndAMissingCallback) {
  TDialog dialog;
  // Exceptions that are not EKvException leave Execute unchanged, whether on the first try or on a
  // retry.
  EXPECT_THROW(dialog.Execute([] { throw std::runtime_error("not ours"); }), std::runtime_error);
  int calls = 0;
  EXPECT_THROW(dialog.Execute([&] {
    if (++calls == 1) throw EKvException("нет ответа");
    throw std::logic_error("not ours either");
  }),
               std::logic_error);
  try {
    // A null callback fails an assertion whose message is pinned.
    dialog.Execute(nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()),
              "Указатель на функцию должен быть назначен (src/utils/GUI/fmDeviceStateInfo, line 32)");
  }
}

}  // namespace
}  // namespace kv
