/*
 * Runs a device test with retries behind a waiting dialog. Execute tries the callback once; if it
 * raises EKvException, a view counts down from kCountdownSeconds, one step per OnTimer call, and
 * then reruns the callback. This repeats until the callback succeeds or the user cancels. The view
 * comes from a globally registered factory or, failing that, from TPlainDeviceStateView, which
 * drives the ticks itself by sleeping. FTimerEnabled, FTesting and FClosed make late ticks and a
 * second cancel do nothing.
 */
#include "uDeviceStateInfo.h"

#include <chrono>
#include <thread>

#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_log.h"

namespace kv {
namespace {

std::mutex gViewLock;
TDeviceStateInfo::TViewFactory gViewFactory;
TDeviceStateSleeper gSettle;

void RealSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::unique_ptr<IDeviceStateView> PlainView(TDeviceStateInfo& logic) {
  return std::make_unique<TPlainDeviceStateView>(logic);
}

}  // namespace

// ---- TDeviceStateInfo ----

TDeviceStateInfo::TDeviceStateInfo(const TDeviceTestCallback& callback, const TDeviceStateSleeper& settle)
    : FCallback(callback), FSettle(settle ? settle : TDeviceStateSleeper(RealSleep)) {}

// Execute copies the factory and sleeper under this lock, so a change here affects only dialogs
// started afterwards.
void TDeviceStateInfo::SetViewFactory(TViewFactory factory, TDeviceStateSleeper settle) {
  std::lock_guard lock(gViewLock);
  gViewFactory = std::move(factory);
  gSettle = std::move(settle);
}

bool TDeviceStateInfo::Execute(const std::string& caption, const TDeviceTestCallback& callback) {
  TViewFactory factory;
  TDeviceStateSleeper settle;
  {
    std::lock_guard lock(gViewLock);
    factory = gViewFactory;
    settle = gSettle;
  }
  return Execute(caption, callback, factory, settle);
}

bool TDeviceStateInfo::Execute(const std::string& caption, const TDeviceTestCallback& callback,
                               const TViewFactory& view, const TDeviceStateSleeper& settle) {
  if (!callback) {
    throw EAssertionFailed("Указатель на функцию должен быть назначен", "src/utils/GUI/fmDeviceStateInfo", 32);
  }
  // The logic and the view live only for this call, and the view refers to the logic; FView is set
  // before any method that uses it.
  TDeviceStateInfo logic(callback, settle);
  const std::unique_ptr<IDeviceStateView> dialog = view ? view(logic) : PlainView(logic);
  LogWF("Отображение диалога [%s]..", caption.c_str());
  logic.FView = dialog.get();
  dialog->SetCaption(caption);
  try {
    // On the first try the dialog is never shown when the test passes; only EKvException is
    // caught, so other exceptions propagate.
    callback();
    return true;
  } catch (const EKvException& e) {
    logic.ReinitWaiting(e.what());
  }
  // Returns true only if Finish(true) closed the dialog.
  return dialog->ShowModal();
}

void TDeviceStateInfo::ReinitWaiting(const std::string& text) {
  FTimerEnabled = true;
  FView->SetTimerEnabled(true);
  FCountdown = kCountdownSeconds;
  FView->SetErrorText(text);
  UpdateAttemptsLabel();
}

void TDeviceStateInfo::UpdateAttemptsLabel() {
  const std::string text = Format("Следующее попытка тестирования будет предпринята через %d сек.", FCountdown);
  FView->SetAttemptsText(text);
  LogW(text);
}

void TDeviceStateInfo::OnTimer() {
  // A tick that arrives while the test runs (the view let the window system work) is dropped.
  if (!FTimerEnabled || FTesting || FClosed) return;
  // With a countdown of 3, two ticks update the label, and the third runs the test.
  if (--FCountdown > 0) {
    UpdateAttemptsLabel();
    return;
  }
  FTimerEnabled = false;
  FView->SetTimerEnabled(false);
  FView->SetAttemptsText(kTestingText);
  // Lets the view display the testing text before the callback blocks.
  FView->ProcessMessages();
  FTesting = true;
  // This guard resets FTesting on every exit, including an exception that is not caught here.
  struct TTestingEnd {
    bool& flag;
    ~TTestingEnd() { flag = false; }
  } testingEnd{FTesting};
  FSettle(kSettleMs);
  try {
    FCallback();
  } catch (const EKvException& e) {
    // If the dialog was closed while the test ran, the waiting does not restart.
    if (!FClosed) ReinitWaiting(e.what());
    return;
  }
  if (!FClosed) Finish(true);
}

void TDeviceStateInfo::OnCancel() {
  // A second cancel, or a cancel after success, is ignored.
  if (FClosed) return;
  LogW("Пользователь отменил ожидание подключения.");
  Finish(false);
}

void TDeviceStateInfo::Finish(bool ok) {
  // The flags are set before Close, so any tick that follows returns at once.
  FClosed = true;
  FTimerEnabled = false;
  FView->SetTimerEnabled(false);
  FView->Close(ok);
}

// ---- TPlainDeviceStateView ----

TPlainDeviceStateView::TPlainDeviceStateView(TDeviceStateInfo& logic, TDeviceStateSleeper tickSleep)
    : FLogic(logic), FTickSleep(tickSleep ? std::move(tickSleep) : TDeviceStateSleeper(RealSleep)) {}

void TPlainDeviceStateView::SetCaption(const std::string& caption) {
  std::lock_guard lock(FLock);
  FCaption = caption;
}

void TPlainDeviceStateView::SetErrorText(const std::string& text) {
  std::lock_guard lock(FLock);
  FErrorText = text;
}

void TPlainDeviceStateView::SetAttemptsText(const std::string& text) {
  std::lock_guard lock(FLock);
  FAttemptsText = text;
}

std::string TPlainDeviceStateView::Caption() const {
  std::lock_guard lock(FLock);
  return FCaption;
}

std::string TPlainDeviceStateView::ErrorText() const {
  std::lock_guard lock(FLock);
  return FErrorText;
}

std::string TPlainDeviceStateView::AttemptsText() const {
  std::lock_guard lock(FLock);
  return FAttemptsText;
}

bool TPlainDeviceStateView::ShowModal() {
  FShown = true;
  FClosed = false;
  // The logic keeps the timer on until it closes the dialog.
  while (!FClosed && FTimerEnabled) {
    FTickSleep(TDeviceStateInfo::kTickMs);
    // The exchange clears the request, so each cancel is handled once, and a cancel takes the
    // place of that tick's OnTimer.
    if (FCancelRequested.exchange(false)) {
      FLogic.OnCancel();
    } else {
      FLogic.OnTimer();
    }
  }
  // Leaving the loop with the timer off but the view not closed returns false.
  return FClosed && FResult;
}

void TPlainDeviceStateView::Close(bool ok) {
  FClosed = true;
  FResult = ok;
}

}  // namespace kv
