/*
 * Runs export, export of everything, import and the search for already-stored examinations, each
 * inside a TThreadConnScope that lives for the whole call, so the exchange classes work through
 * that scope's connection. Import and FindPresent walk the file list in order and call progress
 * before each file. If a file throws, they put that file in failedFile and rethrow. FindPresent
 * also adds, for each examination it finds, the stored creation date and the patient's name, both
 * read through the exam and patient data modules.
 */
#include "uExchangeAside.h"

#include "dmExam.h"
#include "dmPacients.h"
#include "kvDb.h"
#include "uDataExport.h"
#include "uDataImport.h"

namespace kv {

void TExchangeAside::Export(int32_t examId, const std::string& zipFileName, const std::string& hospital) {
  TThreadConnScope conn;
  TDataExport exporter;
  exporter.Hospital = hospital;
  exporter.Execute(examId, zipFileName);
}

int TExchangeAside::ExportAll(const std::string& folder, const std::string& hospital,
                              const std::atomic<bool>& cancel, const TProgress& progress) {
  TThreadConnScope conn;
  TDataExport exporter;
  exporter.Hospital = hospital;
  return exporter.ExportAllTo(folder, progress, &cancel);
}

void TExchangeAside::Import(const std::vector<std::string>& zipFileNames, const std::atomic<bool>& cancel,
                            const TProgress& progress, std::vector<int32_t>& pacients,
                            std::string& failedFile, int* newPacients) {
  failedFile.clear();
  // An empty list returns before any connection is opened, with failedFile already cleared.
  if (zipFileNames.empty()) return;
  TThreadConnScope conn;
  const int n = static_cast<int>(zipFileNames.size());
  // Cancel is checked only before each package, so a package that has started is always finished
  // or fails.
  for (int k = 0; k < n && !cancel; ++k) {
    if (progress) progress(k + 1, n);
    const std::string& file = zipFileNames[static_cast<size_t>(k)];
    try {
      TDataImport import;
      // An id is appended only after its import succeeds, so a failed package adds nothing to
      // pacients.
      pacients.push_back(import.ExecuteAndReturnPacientId(file));
      if (newPacients && import.PacientCreated) ++*newPacients;
    } catch (...) {
      failedFile = file;
      throw;
    }
  }
}

std::vector<TPresentExam> TExchangeAside::FindPresent(const std::vector<std::string>& zipFileNames,
                                                     const TProgress& progress, std::string& failedFile) {
  failedFile.clear();
  std::vector<TPresentExam> found;
  if (zipFileNames.empty()) return found;
  TThreadConnScope conn;
  const int n = static_cast<int>(zipFileNames.size());
  for (int k = 0; k < n; ++k) {
    if (progress) progress(k + 1, n);
    const std::string& file = zipFileNames[static_cast<size_t>(k)];
    TPresentExam present;
    try {
      present.ExamId = TDataImport().FindPresentExam(file);
    } catch (...) {
      failedFile = file;
      throw;
    }
    // -1 means not present. Such an entry is still added, so found lines up index by index with
    // zipFileNames.
    if (present.ExamId != -1) {
      TExamDM exam;
      // If the examination cannot be loaded by its id, the entry keeps ExamId but has an empty
      // name and a zero date.
      if (exam.InitByID(present.ExamId)) {
        present.DateCreate = exam.DS().Value("DATE_CREATE").AsDouble();
        TPacientsDM pacient;
        if (pacient.InitByID(exam.DS().Value("REF_PACIENT").AsInteger()))
          present.PacientName = pacient.DS().Value("PACIENT_NAME").AsString();
      }
    }
    found.push_back(present);
  }
  return found;
}

}  // namespace kv
