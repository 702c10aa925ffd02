// kalvo-db: the administrator's command line for the examination database, so that databases can be
// prepared and backups scheduled without opening the workstation's windows.
//
//   kalvo-db create LOCATION             a new database from the built-in script
//   kalvo-db upgrade LOCATION            bring an older database to the current schema version
//   kalvo-db backup LOCATION ARCHIVE     archive (.fbkp, parts of 512 MiB)
//   kalvo-db restore ARCHIVE LOCATION    a new database from an archive (replacing the file)
//   kalvo-db validate LOCATION           check and mend the database structure
//   kalvo-db optimise LOCATION           validate, back up and restore over the database
//   kalvo-db demo LOCATION               a new database holding two demo patients (a resting ECG and
//                                        a stress test) made from the recordings built in
//
// LOCATION is a file (the engine of this computer) or "server:file" ("server/port:file"). The
// administrator password and the cipher key come from the workstation's INI file (--ini FILE, by
// default kalvo.ini beside this program when it exists), otherwise from the built-in defaults.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "demo_db.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_paths.h"
#include "kv_utils.h"

namespace {

constexpr const char* kUsage =
    "usage: kalvo-db [--ini FILE] create LOCATION\n"
    "       kalvo-db [--ini FILE] upgrade LOCATION\n"
    "       kalvo-db [--ini FILE] backup LOCATION ARCHIVE\n"
    "       kalvo-db [--ini FILE] restore ARCHIVE LOCATION\n"
    "       kalvo-db [--ini FILE] validate LOCATION\n"
    "       kalvo-db [--ini FILE] optimise LOCATION\n"
    "       kalvo-db [--ini FILE] demo LOCATION\n";

void PrintLine(const std::string& line) { std::cout << line << '\n' << std::flush; }

int Run(const std::string& command, const std::vector<std::string>& args) {
  using kv::TKvDb;
  auto need = [&](size_t n) {
    if (args.size() != n) {
      std::cerr << "kalvo-db: '" << command << "' needs " << n << (n == 1 ? " argument" : " arguments") << "\n"
                << kUsage;
      return false;
    }
    return true;
  };
  if (command == "create") {
    if (!need(1)) return 2;
    TKvDb::CreateDatabase(args[0]);
    PrintLine("Создана база данных " + args[0]);
  } else if (command == "upgrade") {
    if (!need(1)) return 2;
    kv::TFbDatabase db;
    db.DBName = kv::CorrectIfLocalConnection(args[0]);
    db.Password = TKvDb::AdminPassword();
    db.Open();
    const int before = TKvDb::UpgradeDatabase(db);
    db.Close();
    if (before >= 1 && before <= 4)
      PrintLine("База данных обновлена с версии " + std::to_string(before) + " до версии " + TKvDb::kSchemaVersion);
    else if (std::to_string(before) == TKvDb::kSchemaVersion)
      PrintLine(std::string("База данных уже имеет версию ") + TKvDb::kSchemaVersion);
    else
      throw kv::EKvException("Неизвестная версия базы данных: " + std::to_string(before));
  } else if (command == "backup") {
    if (!need(2)) return 2;
    TKvDb::BackupDatabase(args[0], args[1], PrintLine);
  } else if (command == "restore") {
    if (!need(2)) return 2;
    TKvDb::RestoreDatabase(args[0], args[1], PrintLine);
  } else if (command == "validate") {
    if (!need(1)) return 2;
    TKvDb::Validate(args[0], PrintLine);
    PrintLine("Проверка завершена");
  } else if (command == "optimise" || command == "optimize") {
    if (!need(1)) return 2;
    TKvDb::CompressDatabase(args[0], PrintLine, PrintLine);
  } else if (command == "demo") {
    if (!need(1)) return 2;
    kv::demo::CreateDemoDatabase(args[0], PrintLine);
  } else {
    std::cerr << "kalvo-db: unknown command '" << command << "'\n" << kUsage;
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::string ini;
  if (args[0] == "--ini") {
    if (args.size() < 2) {
      std::cerr << "kalvo-db: '--ini' needs a file name\n";
      return 2;
    }
    ini = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else {
    const auto beside = std::filesystem::path(kv::GetProgramFileName()).parent_path() / "kalvo.ini";
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) ini = beside.string();
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    std::unique_ptr<kv::TKVConfig> config;
    if (!ini.empty()) {
      config = std::make_unique<kv::TKVConfig>(ini);
      kv::gKVConfig = config.get();
    }
    const std::string command = args[0];
    args.erase(args.begin());
    const int rc = Run(command, args);
    kv::gKVConfig = nullptr;
    kv::fb::Shutdown();
    return rc;
  } catch (const std::exception& e) {
    kv::gKVConfig = nullptr;
    std::cerr << "kalvo-db: " << e.what() << "\n";
    kv::fb::Shutdown();
    return 1;
  }
}
