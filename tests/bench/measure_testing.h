#pragma once
// What the measuring programs share: their scratch folder and a new database in it.
#include <filesystem>
#include <string>

#include "kvDb.h"

namespace kv::testing {

// The folder of that name in the temporary folder, empty.
inline std::filesystem::path FreshMeasureFolder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A new database in that file, connected as this thread's connection.
inline TKvDb& ConnectNewDatabase(const std::string& file) {
  TKvDb::CreateDatabase(file);
  TKvDb& db = TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + file);
  db.Connect();
  return db;
}

}  // namespace kv::testing
