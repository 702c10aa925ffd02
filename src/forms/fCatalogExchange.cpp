// The catalog's export and import of exchange packages. The packages are written and read on a
// thread of their own with a connection of its own while the progress window shows, so the window
// never stalls on a large examination.
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "fCatalog.h"
#include "frmPacientCard.h"
#include "kvDb.h"
#include "kv_dialogs.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_progress.h"
#include "uDataExport.h"
#include "uExchangeAside.h"

namespace kv {
namespace {

constexpr const char* kZipFilter = "Архивы обследований (*.zip)";

// What the work aside tells the window.
struct TAsideState {
  std::mutex Lock;
  std::string Note;
  int Value = 0;
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Done{false};

  void Set(const std::string& note, int value) {
    std::lock_guard g(Lock);
    Note = note;
    Value = value;
  }
};

// Runs work on a thread of its own while the progress window shows (modal, so the catalog waits);
// returns once the work has ended and rethrows its failure. The window's cancel (shown only when
// the work can stop early) sets the state's flag.
void RunAside(QWidget* parent, const std::string& note, bool cancellable,
              const std::function<void(TAsideState&)>& work) {
  TAsideState state;
  state.Set(note, 0);
  TProgressF progress(parent);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.SetCancelVisible(cancellable);
  progress.SetNote(QString::fromStdString(note));
  progress.show();
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work(state);
    } catch (...) {
      error = std::current_exception();
    }
    state.Done = true;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(30);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    {
      std::lock_guard g(state.Lock);
      progress.SetNote(QString::fromStdString(state.Note));
      progress.SetValue(state.Value);
    }
    if (progress.CancelRequested()) state.Cancel = true;
    if (state.Done) loop.quit();
  });
  poll.start();
  loop.exec();
  worker.join();
  progress.hide();
  if (error) std::rethrow_exception(error);
}

}  // namespace

void TCatalogF::ExportExam() {
  if (!actExport->isEnabled()) return;
  const int32_t examId = CurrentExamID();
  if (examId < 0) return;
  std::string file = TDataExport::GetRecommendedFileName(examId);
  if (!TKVDialog::ExecuteSaveDlg("Выбор файла для сохранения обследования", kZipFilter, file, "zip")) return;
  // The package is read through another connection: what the user changed in the card goes first.
  FlushCard();
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  const std::string hospital = TDataExport().Hospital;
  LogIF("Экспорт обследования [%d] в файл [%s]..", examId, file.c_str());
  RunAside(this, "Экспорт обследования..", false,
           [&](TAsideState&) { TExchangeAside::Export(examId, file, hospital); });
}

void TCatalogF::ImportExams() {
  std::vector<std::string> files;
  if (!TKVDialog::ExecuteOpenDlgMulti("Выбор файла обследования", kZipFilter, {}, files)) return;
  UnprepareGUI();
  std::vector<int32_t> pacients;
  std::string failed;
  auto land = [&] {
    if (!pacients.empty()) FRememberedPacient = pacients.back();
    PrepareGUI();
  };
  try {
    RunAside(this, "Импорт обследований..", true, [&](TAsideState& state) {
      TExchangeAside::Import(
          files, state.Cancel,
          [&](int k, int n) { state.Set(Format("Импорт %d из %d..", k, n), (k - 1) * 100 / n); }, pacients,
          failed);
    });
  } catch (...) {
    if (!failed.empty()) LogEF("Импорт файла [%s] не выполнен", failed.c_str());
    land();
    throw;
  }
  land();
}

}  // namespace kv
