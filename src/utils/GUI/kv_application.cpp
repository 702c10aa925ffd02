#include "kv_application.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <cerrno>

#include "kv_classes.h"
#include "kv_ehandler.h"
#include "kv_guiclasses.h"
#include "kv_exceptions.h"
#include "kv_log.h"
#include "kv_msgdlg.h"

namespace kv {
namespace {

int gSignalPipe[2] = {-1, -1};
std::atomic<bool> gSignalThreadStop{false};

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void OnTerminationSignal(int) {
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &c, 1);
  errno = saved;
}

}  // namespace

void TKvApplication::BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TKvApplication::TKvApplication(int& argc, char** argv) : QApplication(argc, argv) {
  BlockTerminationSignals();
  setApplicationName(QStringLiteral("Kalvo"));
  SpeakRussian();
  TEHandler::SetMessageSink(&TKvApplication::ShowReport);
  // The hourglass belongs to the windows' thread: work on a thread of its own (a pass over a whole
  // examination, say) shows none and leaves the cursor to the windows.
  TWaitCursorHook::SetFactory([]() -> std::shared_ptr<void> {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
    return std::make_shared<TWaitCursor>();
  });
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) == 0) {
    FSignalNotifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, this);
    connect(FSignalNotifier, &QSocketNotifier::activated, this, &TKvApplication::OnSignal);
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // The handler serves threads that were started before the signals were blocked.
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    gSignalThreadStop = false;
    FSignalThread = std::thread([] {
      const sigset_t set = TerminationSignals();
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (gSignalThreadStop) return;
        OnTerminationSignal(sig);
      }
    });
  }
}

void TKvApplication::SpeakRussian() {
  // Dates, month names of the calendars and numbers the Russian way whatever the session's locale,
  // and Qt's own dialogs and buttons (file choosers, "Да"/"Нет", editors' menus) in Russian.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* qt = new QTranslator(this);
  if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    installTranslator(qt);
  } else {
    delete qt;
    LogW("Нет перевода Qt (qtbase_ru.qm) в " + folder.toStdString() +
         ": стандартные окна Qt будут на английском языке. Установите пакет qt6-translations-l10n.");
  }
}

TKvApplication::~TKvApplication() {
  if (FSignalThread.joinable()) {
    gSignalThreadStop = true;
    pthread_kill(FSignalThread.native_handle(), SIGTERM);
    FSignalThread.join();
  }
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  TEHandler::SetMessageSink(nullptr);
  TWaitCursorHook::SetFactory(nullptr);
  for (int& fd : gSignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TKvApplication::ShowReport(const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    TMsgDlg::ShowI(text);
    return;
  }
  // Windows exist on the main thread only (a worker's own database connection reports its
  // failures this way).
  QMetaObject::invokeMethod(app, [text] { TMsgDlg::ShowI(text); }, Qt::QueuedConnection);
}

void TKvApplication::OnSignal() {
  char buf[16];
  [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[1], buf, sizeof buf);
  FTerminationRequested = true;
  if (FOnTerminate) {
    FOnTerminate();
  } else {
    closeAllWindows();
    exit(0);
  }
}

bool TKvApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
    // A cancelled action ends quietly.
  } catch (const std::exception& e) {
    TEHandler::OnAppException(e);
  } catch (...) {
    TEHandler::OnAppException(EKvException("Unknown exception"));
  }
  return false;
}

}  // namespace kv
