#pragma once
// Temporary folders, small file helpers and the safety copy of a file.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class TFileUtils {
 public:
  // The system's temporary folder (TMPDIR, else /tmp) plus "Kalvo/", created when missing.
  static std::string GetTmpPath();
  // The first of GetTmpPath() + "1", "2", ... "10000" that does not exist, created; with a trailing
  // '/'. Raises EInOutError when none is free.
  static std::string GetTmpSubPath();
  // A name without a folder is taken relative to the program's folder; others are returned as is.
  static std::string ToFullName(const std::string& fileName);
  // Bytes available to the caller on the file system holding path; -1 on failure.
  static int64_t GetDriveFreeSpace(const std::string& path);
  // Full names of the files and sub-folders of folder whose names match mask ('*' any run, '?' one
  // character; "*.*" matches every name), sorted by name. A missing folder gives an empty list.
  static std::vector<std::string> GetDirFiles(const std::string& folder, const std::string& mask);
  // Recursive delete; true when the folder is gone afterwards.
  static bool DeleteNonEmptyDirectory(const std::string& folder);
  // Writes the bytes to a new file, replacing an old one; EInOutError on failure.
  static void StrToFile(const std::string& fileName, const std::string& text);
  // The whole file; EInOutError when it cannot be read.
  static std::string FileToStr(const std::string& fileName);
  // The whole file into text; false (text unchanged) when it cannot be read.
  static bool TryFileToStr(const std::string& fileName, std::string& text);
  // Size in bytes; -1 when the file does not exist.
  static int64_t FileSize(const std::string& fileName);
  // Wildcard match used by GetDirFiles.
  static bool MatchesMask(const std::string& name, const std::string& mask);
};

// A safety copy of a file kept while a risky operation changes it. Destroying an object that was
// neither released nor rolled back puts the copy back.
class TBackupFile {
 public:
  // An empty backupName means GetTmpPath() + base name + "_" + today's short date + extension + ".bak".
  // An older file of that name is replaced. EInOutError when the copy cannot be made.
  explicit TBackupFile(const std::string& fileName, const std::string& backupName = {});
  ~TBackupFile();

  TBackupFile(const TBackupFile&) = delete;
  TBackupFile& operator=(const TBackupFile&) = delete;

  // Deletes the copy and forgets it.
  void ReleaseBU();
  // Replaces the file by the copy. When the copy has gone missing the file is left alone and
  // EInOutError is raised.
  void RollbackBU();

  const std::string& FileName() const { return FFileName; }
  const std::string& BackupName() const { return FBackupName; }
  bool IsActive() const { return !FBackupName.empty(); }

  static std::string DefaultBackupName(const std::string& fileName);

 private:
  std::string FFileName;
  std::string FBackupName;
};

}  // namespace kv
