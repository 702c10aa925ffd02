/*
 * File-system helpers built on std::filesystem with error codes. Depending on the method,
 * TFileUtils reports failures either as EInOutError (through RaiseIo, with the system message and
 * code) or as -1, false or an empty list. Temporary folders hang below GetTmpPath, which creates
 * its folder on every call. TBackupFile copies a file at construction and keeps the copy's name as
 * its only state, with an empty name meaning inactive. Once ReleaseBU or RollbackBU succeeds the
 * name is cleared, and later calls and the destructor do nothing.
 */
#include "kv_fileutils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kv_datetime.h"
#include "kv_dbg_utils.h"
#include "kv_exceptions.h"
#include "kv_paths.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

[[noreturn]] void RaiseIo(const std::string& message, const std::error_code& ec) {
  throw EInOutError(message + " (" + ec.message() + ")", ec.value());
}

// '*' matches any run, '?' one character; iterative with backtracking to the last '*'.
bool Wildcard(const std::string& name, const std::string& mask) {
  // Example: "ab.txt" against "*.txt". The '*' is recorded with starN 0. The mismatch of 'a' with
  // '.' restarts matching after the star at name position 1, then again at 2, and from the '.'
  // onward the rest matches exactly. The comparison is case-sensitive.
  size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The mask matches only when it is used up; trailing stars were skipped just above, so "abc"
  // matches "abc*".
  return m == mask.size();
}

}  // namespace

// ---- TFileUtils ----

std::string TFileUtils::GetTmpPath() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  const std::string path = WithSlash(env && *env ? env : "/tmp") + "Kalvo/";
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) RaiseIo("Не удалось создать временную папку [" + path + "]", ec);
  return path;
}

std::string TFileUtils::GetTmpSubPath() {
  const std::string base = GetTmpPath();
  for (int i = 1; i <= 10000; ++i) {
    const std::string path = base + std::to_string(i);
    std::error_code ec;
    // create_directory is false for an existing entry, so two callers never get the same folder.
    if (fs::create_directory(path, ec)) return path + "/";
    // An entry of that name that is not a folder reports file_exists and is skipped like a taken
    // folder. Any other error stops the search.
    if (ec && ec != std::errc::file_exists) RaiseIo("Не удалось создать временную папку [" + path + "]", ec);
  }
  throw EInOutError("Нет свободной временной папки в [" + base + "]", EEXIST);
}

std::string TFileUtils::ToFullName(const std::string& fileName) {
  // A name with any folder part, even a relative one like "sub/x.ini", is returned unchanged, and
  // so is the empty name.
  if (fileName.empty() || fs::path(fileName).has_parent_path()) return fileName;
  return GetProgramPath() + fileName;
}

int64_t TFileUtils::GetDriveFreeSpace(const std::string& path) {
  std::error_code ec;
  const fs::space_info info = fs::space(path, ec);
  if (ec) return -1;
  return static_cast<int64_t>(info.available);
}

bool TFileUtils::MatchesMask(const std::string& name, const std::string& mask) {
  // "*.*" is special-cased so that it also matches names without a dot, which the wildcard alone
  // would reject.
  return mask == "*.*" || Wildcard(name, mask);
}

std::vector<std::string> TFileUtils::GetDirFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  std::error_code ec;
  // The loop stops at the first error. A missing folder therefore gives an empty list, and a
  // failure midway keeps the names already collected.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (MatchesMask(name, mask)) names.push_back(it->path().string());
  }
  // All entries share the folder prefix, so sorting the full paths orders them bytewise by name.
  std::sort(names.begin(), names.end());
  return names;
}

bool TFileUtils::DeleteNonEmptyDirectory(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  // Errors of remove_all are ignored; only whether the folder still exists decides the result.
  return !fs::exists(folder, ec);
}

void TFileUtils::StrToFile(const std::string& fileName, const std::string& text) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) {
    // The stream need not set errno, so EIO is reported when it is zero.
    const int err = errno ? errno : EIO;
    throw EInOutError("Не удалось записать файл [" + fileName + "]", err);
  }
}

bool TFileUtils::TryFileToStr(const std::string& fileName, std::string& text) {
  // A folder opens like a file but reports a meaningless size (huge on ext4).
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return false;
  // Opening at the end (ate) lets tellg report the size.
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  std::string buf(static_cast<size_t>(size), '\0');
  in.seekg(0);
  // Exactly size bytes are read, so a file that shrank in between fails the read.
  if (!in.read(buf.data(), size)) return false;
  // text is assigned only on success, so a failure leaves it unchanged.
  text = std::move(buf);
  return true;
}

std::string TFileUtils::FileToStr(const std::string& fileName) {
  std::string text;
  if (!TryFileToStr(fileName, text))
    throw EInOutError("Не удалось прочитать файл [" + fileName + "]", errno ? errno : EIO);
  return text;
}

int64_t TFileUtils::FileSize(const std::string& fileName) {
  std::error_code ec;
  const auto size = fs::file_size(fileName, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// ---- TBackupFile ----

std::string TBackupFile::DefaultBackupName(const std::string& fileName) {
  const fs::path p(fileName);
  // Example: "/data/base.db" becomes GetTmpPath() + "base_" + the short date + ".db.bak". A second
  // backup of the same file on the same day replaces the first.
  return TFileUtils::GetTmpPath() + p.stem().string() + "_" + FormatShortDate(Date()) +
         p.extension().string() + ".bak";
}

TBackupFile::TBackupFile(const std::string& fileName, const std::string& backupName) : FFileName(fileName) {
  const std::string target = backupName.empty() ? DefaultBackupName(fileName) : backupName;
  std::error_code ec;
  fs::remove(target, ec);
  fs::copy_file(fileName, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(target, ignored);  // no half-written copy is left behind
    RaiseIo("Не удалось сделать резервную копию файла [" + fileName + "] в [" + target + "]", ec);
  }
  // The name is stored only after the copy exists, so an object is active only with a complete
  // copy.
  FBackupName = target;
}

// Exceptions from the rollback are logged and swallowed, so the destructor never throws.
TBackupFile::~TBackupFile() {
  if (!IsActive()) return;
  try {
    RollbackBU();
  } catch (const std::exception& e) {
    dbg_exception(e, "TBackupFile: rollback of [" + FFileName + "] failed");
  }
}

void TBackupFile::ReleaseBU() {
  if (!IsActive()) return;
  std::error_code ec;
  // A failed removal is ignored, and the copy is forgotten regardless.
  fs::remove(FBackupName, ec);
  FBackupName.clear();
}

void TBackupFile::RollbackBU() {
  if (!IsActive()) return;
  std::error_code ec;
  if (!fs::exists(FBackupName, ec))
    throw EInOutError("Резервная копия [" + FBackupName + "] не найдена", ENOENT);
  // rename replaces the file in one step; across file systems the copy is written over it.
  fs::rename(FBackupName, FFileName, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(FBackupName, FFileName, fs::copy_options::overwrite_existing, ec);
    if (ec) RaiseIo("Не удалось восстановить файл [" + FFileName + "] из [" + FBackupName + "]", ec);
    // After a copy instead of a rename, the backup still exists and is removed here; a failure to
    // remove it is ignored.
    fs::remove(FBackupName, ec);
  }
  // When RollbackBU raises before this point the name is kept, so the destructor tries the
  // rollback again.
  FBackupName.clear();
}

}  // namespace kv
