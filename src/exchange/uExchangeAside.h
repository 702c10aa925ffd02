#pragma once
// Export and import of exchange packages away from the user-interface thread: the work runs on the
// calling (worker) thread through a database connection of its own, opened on the database of the
// main connection, and committed by the exchange layer itself; the caller's connection and its
// transaction are not touched.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kv_datetime.h"

namespace kv {

// An examination a package holds that this database has already.
struct TPresentExam {
  int32_t ExamId = -1;  // -1: not present
  std::string PacientName;
  TDateTime DateCreate = 0;  // the stored examination's
};

class TExchangeAside {
 public:
  // Progress: package k (from 1) of n.
  using TProgress = std::function<void(int k, int n)>;

  // Writes the package of one examination; hospital is the institution name of "info.txt".
  static void Export(int32_t examId, const std::string& zipFileName, const std::string& hospital);

  // Writes every examination into folder (as TDataExport::ExportAll); a cancel is honoured between
  // packages with the silent abort. Returns the number exported.
  static int ExportAll(const std::string& folder, const std::string& hospital, const std::atomic<bool>& cancel,
                       const TProgress& progress);

  // Imports the packages in order; pacients gets the patient of each one imported. A cancel request
  // is honoured between packages; a package that fails stops the run with its exception (those
  // before it stay imported and listed, and failedFile names the one that failed).
  // newPacients, when given, is increased by the patients created.
  static void Import(const std::vector<std::string>& zipFileNames, const std::atomic<bool>& cancel,
                     const TProgress& progress, std::vector<int32_t>& pacients, std::string& failedFile,
                     int* newPacients = nullptr);

  // For each package in order, the examination of the database it holds already (as
  // TDataImport::FindPresent). A package that cannot be read stops the look with its exception,
  // and failedFile names it.
  static std::vector<TPresentExam> FindPresent(const std::vector<std::string>& zipFileNames,
                                               const TProgress& progress, std::string& failedFile);
};

}  // namespace kv
