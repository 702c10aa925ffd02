#pragma once
// The waiting dialog of a device test: runs the test at once and, while it fails, shows the
// failure and retries every 5 seconds (a countdown of 5 one-second ticks, then "Тестирование..",
// 1 s for the device to settle, the test) until it succeeds or the operator cancels.
//
// TDeviceStateInfo is the dialog's logic; what the operator sees is an IDeviceStateView. The
// windows install their dialog with SetViewFactory; without one TPlainDeviceStateView runs the
// ticks on the calling thread (no window, no cancel unless asked for from another thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kv {

class TDeviceStateInfo;

// The device test: returns when the device answers, raises an exception of the common base
// (EKvException) with the text to show when it does not.
using TDeviceTestCallback = std::function<void()>;
using TDeviceStateSleeper = std::function<void(uint32_t ms)>;

// The dialog's face. TDeviceStateInfo calls these from the thread that runs Execute; the view
// calls TDeviceStateInfo::OnTimer once a second while its timer is enabled and OnCancel for the
// cancel button "Отмена" or the Escape key.
class IDeviceStateView {
 public:
  virtual ~IDeviceStateView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // The read-only multi-line field with the last error message.
  virtual void SetErrorText(const std::string& text) = 0;
  // The one-line label under it (the countdown).
  virtual void SetAttemptsText(const std::string& text) = 0;
  // Lets the window system repaint before the test blocks the thread.
  virtual void ProcessMessages() = 0;
  virtual void SetTimerEnabled(bool enabled) = 0;
  // Shows the dialog modally until Close; true when it was closed with OK.
  virtual bool ShowModal() = 0;
  virtual void Close(bool ok) = 0;
};

class TDeviceStateInfo {
 public:
  using TViewFactory = std::function<std::unique_ptr<IDeviceStateView>(TDeviceStateInfo& logic)>;

  static constexpr int kCountdownSeconds = 5;
  static constexpr uint32_t kTickMs = 1000;
  static constexpr uint32_t kSettleMs = 1000;
  static constexpr const char* kTestingText = "Тестирование..";

  // True when the test succeeded, at once (no dialog is shown) or after retries; false when the
  // operator cancelled (callers abort their action silently). An exception that is not an
  // EKvException passes through. A missing callback is an assertion failure.
  static bool Execute(const std::string& caption, const TDeviceTestCallback& callback);
  // The same with this view and this settling wait instead of the installed ones.
  static bool Execute(const std::string& caption, const TDeviceTestCallback& callback, const TViewFactory& view,
                      const TDeviceStateSleeper& settle);

  // The view and settling wait Execute uses; empty: the plain view and a real wait.
  static void SetViewFactory(TViewFactory factory, TDeviceStateSleeper settle = {});

  // Driven by the view.
  void OnTimer();
  void OnCancel();
  int Countdown() const { return FCountdown; }

 private:
  TDeviceStateInfo(const TDeviceTestCallback& callback, const TDeviceStateSleeper& settle);
  void ReinitWaiting(const std::string& text);
  void UpdateAttemptsLabel();
  void Finish(bool ok);

  TDeviceTestCallback FCallback;
  TDeviceStateSleeper FSettle;
  IDeviceStateView* FView = nullptr;
  int FCountdown = 0;
  bool FTimerEnabled = false;
  bool FTesting = false;
  bool FClosed = false;
};

// The dialog without a window: ShowModal runs the one-second ticks itself on the calling thread
// until the logic closes it. RequestCancel (any thread) acts as the cancel button at the next tick.
class TPlainDeviceStateView : public IDeviceStateView {
 public:
  // tickSleep waits between ticks (default: a real wait of the given milliseconds).
  explicit TPlainDeviceStateView(TDeviceStateInfo& logic, TDeviceStateSleeper tickSleep = {});

  void SetCaption(const std::string& caption) override;
  void SetErrorText(const std::string& text) override;
  void SetAttemptsText(const std::string& text) override;
  void ProcessMessages() override {}
  void SetTimerEnabled(bool enabled) override { FTimerEnabled = enabled; }
  bool ShowModal() override;
  void Close(bool ok) override;

  void RequestCancel() { FCancelRequested = true; }
  std::string Caption() const;
  std::string ErrorText() const;
  std::string AttemptsText() const;
  bool WasShown() const { return FShown; }

 private:
  TDeviceStateInfo& FLogic;
  TDeviceStateSleeper FTickSleep;
  mutable std::mutex FLock;  // the texts may be looked at from another thread
  std::string FCaption, FErrorText, FAttemptsText;
  std::atomic<bool> FCancelRequested{false};
  std::atomic<bool> FShown{false};
  bool FTimerEnabled = false;
  bool FClosed = false;
  bool FResult = false;
};

}  // namespace kv
