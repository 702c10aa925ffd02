// The catalog's export and import of exchange packages. The packages are written and read on a
// thread of their own with a connection of its own while the progress window shows, so the window
// never stalls on a large examination. The dialogs start in the folder used last (at first the
// user's documents), and the user is told what was written or read. An examination that the
// database has already is added again only when the user says so.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "dmExam.h"
#include "fCatalog.h"
#include "frmPacientCard.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_dialogs.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_msgdlg.h"
#include "uDataExport.h"
#include "uExchangeAside.h"
#include "uProgressAside.h"

namespace kv {
namespace {

constexpr const char* kZipFilter = "Архивы обследований (*.zip)";
// File names listed in the import summary at most.
constexpr size_t kListedFiles = 10;

std::string DateTimeText(TDateTime v) {
  const TDateParts d = DecodeDate(v);
  const TTimeParts t = DecodeTime(v);
  return Format("%02d.%02d.%04d %02d:%02d", d.Day, d.Month, d.Year, t.Hour, t.Min);
}

std::string FileNameOf(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

std::string TCatalogF::ExchangeFolder() {
  const std::string last = gKVConfig ? gKVConfig->GetExchangeLastFolder() : std::string();
  if (!last.empty() && QDir(QString::fromStdString(last)).exists()) return last;
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty() || !QDir(docs).exists()) docs = QDir::homePath();
  return docs.toStdString();
}

void TCatalogF::RememberExchangeFolder(const std::string& file) {
  if (gKVConfig) gKVConfig->SetExchangeLastFolder(QFileInfo(QString::fromStdString(file)).absolutePath().toStdString());
}

void TCatalogF::ExportExam() {
  if (!actExport->isEnabled()) return;
  const int32_t examId = CurrentExamID();
  if (examId < 0) return;
  std::string file = QDir(QString::fromStdString(ExchangeFolder()))
                         .filePath(QString::fromStdString(TDataExport::GetRecommendedFileName(examId)))
                         .toStdString();
  if (!TKVDialog::ExecuteSaveDlg("Выбор файла для сохранения обследования", kZipFilter, file, "zip")) return;
  RememberExchangeFolder(file);
  // The package is read through another connection: what the user changed in the card goes first.
  FlushCard();
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  const std::unique_ptr<TEntityExam> exam = TExamDM::Load(examId);
  const std::string hospital = TDataExport().Hospital;
  LogIF("Экспорт обследования [%d] в файл [%s]..", examId, file.c_str());
  RunWithProgressAside(this, "Экспорт обследования..", false,
                       [&](TAsideState&) { TExchangeAside::Export(examId, file, hospital); });
  LogIF("Обследование [%d] экспортировано в файл [%s]", examId, file.c_str());
  TMsgDlg::ShowI(Format("Экспортировано 1 обследование пациента \"%s\" от %s\nв файл:\n%s",
                        exam ? exam->PacientName.c_str() : "", exam ? DateTimeText(exam->DateCreate).c_str() : "",
                        file.c_str()));
}

void TCatalogF::ImportExams() {
  std::vector<std::string> chosen;
  if (!TKVDialog::ExecuteOpenDlgMulti("Выбор файла обследования", kZipFilter, ExchangeFolder(), chosen)) return;
  RememberExchangeFolder(chosen.front());
  UnprepareGUI();
  std::vector<int32_t> pacients;
  std::string failed;
  auto land = [&] {
    if (!pacients.empty()) FRememberedPacient = pacients.back();
    PrepareGUI();
  };
  std::vector<std::string> skipped;
  int created = 0;
  try {
    // Examinations the database has already are added again only when the user says so.
    std::vector<TPresentExam> present;
    RunWithProgressAside(this, "Проверка файлов..", false, [&](TAsideState& state) {
      present = TExchangeAside::FindPresent(
          chosen, [&](int k, int n) { state.Set(Format("Проверка %d из %d..", k, n), (k - 1) * 100 / n); },
          failed);
    });
    std::vector<std::string> files;
    for (size_t i = 0; i < chosen.size(); ++i) {
      const TPresentExam& p = present.at(i);
      if (p.ExamId != -1 &&
          !TMsgDlg::ShowYesNo(Format("Обследование из файла \"%s\" уже есть в картотеке:\nпациент \"%s\", "
                                     "обследование от %s.\n\nДобавить его еще раз?",
                                     FileNameOf(chosen[i]).c_str(), p.PacientName.c_str(),
                                     DateTimeText(p.DateCreate).c_str()))) {
        LogIF("Импорт файла [%s] пропущен: обследование [%d] уже есть", chosen[i].c_str(), p.ExamId);
        skipped.push_back(chosen[i]);
        continue;
      }
      files.push_back(chosen[i]);
    }
    if (!files.empty())
      RunWithProgressAside(this, "Импорт обследований..", true, [&](TAsideState& state) {
        TExchangeAside::Import(
            files, state.Cancel,
            [&](int k, int n) { state.Set(Format("Импорт %d из %d..", k, n), (k - 1) * 100 / n); }, pacients,
            failed, &created);
      });
  } catch (...) {
    if (!failed.empty()) LogEF("Импорт файла [%s] не выполнен", failed.c_str());
    land();
    throw;
  }
  land();
  std::string text = Format("Импортировано обследований: %d, новых пациентов: %d.",
                            static_cast<int>(pacients.size()), created);
  if (!skipped.empty())
    text += Format("\nПропущено обследований, которые уже есть в картотеке: %d.", static_cast<int>(skipped.size()));
  text += chosen.size() == 1 ? "\n\nФайл:" : "\n\nФайлы:";
  for (size_t i = 0; i < chosen.size() && i < kListedFiles; ++i) text += "\n" + FileNameOf(chosen[i]);
  if (chosen.size() > kListedFiles) text += Format("\nи еще %d", static_cast<int>(chosen.size() - kListedFiles));
  TMsgDlg::ShowI(text);
}

}  // namespace kv
