/*
 * Resolves the running program's file from /proc/self/exe once and caches it in a function-local
 * static. An override set under gLock takes precedence, and the folder and extension helpers
 * derive their paths from whichever name applies.
 */
#include "kv_paths.h"

#include <filesystem>
#include <mutex>

namespace kv {
namespace {

std::mutex gLock;
std::string gOverride;

}  // namespace

std::string GetProgramFileName() {
  {
    std::lock_guard lock(gLock);
    if (!gOverride.empty()) return gOverride;
  }
  static const std::string real = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, a fixed bare name is used, and GetProgramPath then gives "/".
    return ec ? std::string("kalvo") : p.string();
  }();
  return real;
}

std::string GetProgramPath() {
  std::filesystem::path p(GetProgramFileName());
  std::string dir = p.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string ProgramFileWithExt(const std::string& ext) {
  std::filesystem::path p(GetProgramFileName());
  p.replace_extension(ext);
  return p.string();
}

void SetProgramFileNameOverride(const std::string& fileName) {
  std::lock_guard lock(gLock);
  gOverride = fileName;
}

}  // namespace kv
