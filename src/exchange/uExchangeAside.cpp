#include "uExchangeAside.h"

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
                            std::string& failedFile) {
  failedFile.clear();
  if (zipFileNames.empty()) return;
  TThreadConnScope conn;
  const int n = static_cast<int>(zipFileNames.size());
  for (int k = 0; k < n && !cancel; ++k) {
    if (progress) progress(k + 1, n);
    const std::string& file = zipFileNames[static_cast<size_t>(k)];
    try {
      pacients.push_back(TDataImport().ExecuteAndReturnPacientId(file));
    } catch (...) {
      failedFile = file;
      throw;
    }
  }
}

}  // namespace kv
