// The catalog's export and import of exchange packages. The packages are written and read on a
// thread of their own with a connection of its own while the progress window shows, so the window
// never stalls on a large examination.
#include "fCatalog.h"
#include "frmPacientCard.h"
#include "kvDb.h"
#include "kv_dialogs.h"
#include "kv_format.h"
#include "kv_log.h"
#include "uDataExport.h"
#include "uExchangeAside.h"
#include "uProgressAside.h"

namespace kv {
namespace {

constexpr const char* kZipFilter = "Архивы обследований (*.zip)";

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
  RunWithProgressAside(this, "Экспорт обследования..", false,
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
    RunWithProgressAside(this, "Импорт обследований..", true, [&](TAsideState& state) {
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
