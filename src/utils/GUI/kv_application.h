#pragma once
// The application object: every exception that reaches the message loop goes to the
// application exception handler (logged with its stack trace and shown), except the silent
// abort; SIGTERM and SIGINT ask the program to close like its main window's close button.
#include <QApplication>
#include <functional>
#include <string>
#include <thread>

class QSocketNotifier;

namespace kv {

class TKvApplication : public QApplication {
  Q_OBJECT
public:
  TKvApplication(int& argc, char** argv);
  ~TKvApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // The exception handler's message sink: the information box, shown on the main thread (a
  // report made on a worker thread is queued there and shown without waiting).
  static void ShowReport(const std::string& text);

  // What to do on SIGTERM or SIGINT (usually: close the main window). Runs on this thread.
  // Without a handler every top-level window is closed and the event loops are left.
  void SetTerminationRequest(std::function<void()> handler) { FOnTerminate = std::move(handler); }
  bool TerminationRequested() const { return FTerminationRequested; }

  // Blocks SIGTERM and SIGINT for the calling thread and the threads it starts afterwards. Called
  // first thing in main(), so that no thread, the database engine's among them, is ever interrupted
  // by them: the application's signal thread takes them with sigwait instead.
  static void BlockTerminationSignals();

private:
  void OnSignal();
  void SpeakRussian();
  QSocketNotifier* FSignalNotifier = nullptr;
  std::thread FSignalThread;
  std::function<void()> FOnTerminate;
  bool FTerminationRequested = false;
};

}  // namespace kv
