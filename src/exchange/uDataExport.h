#pragma once
// Writes one examination, or every examination, as exchange packages.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

class TDataExport {
 public:
  // "<patient name> yyyymmdd-hhnnss.zip" from the examination's creation time. Characters a file
  // name cannot hold ("/", "\", ":", "*", "?", quotes, "<", ">", "|", control codes) become "_".
  static std::string GetRecommendedFileName(int32_t examId);
  // Writes the package of one examination, replacing a file of that name once the new one is
  // complete. The institution name comes from the configuration when there is one.
  void Execute(int32_t examId, const std::string& zipFileName);

  // The institution name written to "info.txt" (the configuration's owner by default).
  std::string Hospital;
  TDataExport();

  // Progress of ExportAll: examination k (from 1) of n.
  using TProgress = std::function<void(int k, int n)>;
  // Every examination into folder/<recommended name>; the number exported (0 for an empty database).
  static int ExportAll(const std::string& folder, const TProgress& progress = {});
  // The same with this exporter's institution name; a cancel (when given) is honoured between
  // packages with the silent abort, the packages written before it staying.
  int ExportAllTo(const std::string& folder, const TProgress& progress, const std::atomic<bool>* cancel = nullptr);
};

}  // namespace kv
