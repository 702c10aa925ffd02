// kalvo-exchange: moves examinations between workstations as exchange packages without opening the
// workstation's windows.
//
//   kalvo-exchange [--ini FILE] export --db LOCATION ID FILE.zip
//   kalvo-exchange [--ini FILE] export-all --db LOCATION FOLDER
//   kalvo-exchange [--ini FILE] import --db LOCATION FILE.zip...
//
// LOCATION is a file (the engine of this computer) or "server:file"; the settings (compression,
// institution name, passwords) come from the INI file (by default kalvo.ini beside this program).
// Exit codes: 0 done, 1 failed (the message on standard error), 2 bad command line.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "fbClient.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_paths.h"
#include "kv_utils.h"
#include "uDataExport.h"
#include "uDataImport.h"

namespace {

constexpr const char* kUsage =
    "usage: kalvo-exchange [--ini FILE] export --db LOCATION ID FILE.zip\n"
    "       kalvo-exchange [--ini FILE] export-all --db LOCATION FOLDER\n"
    "       kalvo-exchange [--ini FILE] import --db LOCATION FILE.zip...\n";

int Usage(const std::string& why) {
  std::cerr << "kalvo-exchange: " << why << "\n" << kUsage;
  return 2;
}

void OpenDb(const std::string& location) {
  kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + kv::CorrectIfLocalConnection(location));
  db.Connect();
}

int Run(const std::string& command, std::vector<std::string> args) {
  if (args.size() < 2 || args[0] != "--db") return Usage("'" + command + "' needs --db LOCATION");
  const std::string location = args[1];
  args.erase(args.begin(), args.begin() + 2);
  if (command == "export") {
    if (args.size() != 2) return Usage("'export' needs ID and FILE.zip");
    int32_t id = 0;
    try {
      size_t used = 0;
      id = static_cast<int32_t>(std::stol(args[0], &used));
      if (used != args[0].size()) throw std::invalid_argument(args[0]);
    } catch (const std::exception&) {
      return Usage("'" + args[0] + "' is not an examination id");
    }
    OpenDb(location);
    kv::TDataExport().Execute(id, args[1]);
    std::cout << "Экспортировано обследование " << id << " в " << args[1] << "\n";
  } else if (command == "export-all") {
    if (args.size() != 1) return Usage("'export-all' needs FOLDER");
    OpenDb(location);
    std::filesystem::create_directories(args[0]);
    const int n = kv::TDataExport::ExportAll(args[0]);
    if (n == 0)
      std::cout << "База данных не содержит ни одного обследования!\n";
    else
      std::cout << "Экпорт успешно завершен для " << n << " обследований.\n";
  } else if (command == "import") {
    if (args.empty()) return Usage("'import' needs FILE.zip");
    OpenDb(location);
    kv::TDataImport importer;
    for (const std::string& file : args) {
      const int32_t pacient = importer.ExecuteAndReturnPacientId(file);
      std::cout << "Импортировано " << file << ": пациент " << pacient << "\n";
    }
  } else {
    return Usage("unknown command '" + command + "'");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string ini;
  if (!args.empty() && args[0] == "--ini") {
    if (args.size() < 2) return Usage("'--ini' needs a file name");
    ini = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else {
    ini = (std::filesystem::path(kv::GetProgramFileName()).parent_path() / "kalvo.ini").string();
  }
  if (args.empty()) return Usage("no command");
  int rc = 1;
  try {
    // The data modules need the settings (blob compression); a missing file gives the defaults.
    kv::TKVConfig config(ini);
    kv::gKVConfig = &config;
    const std::string command = args[0];
    args.erase(args.begin());
    try {
      rc = Run(command, args);
    } catch (const std::exception& e) {
      std::cerr << "kalvo-exchange: " << e.what() << "\n";
      rc = 1;
    }
    if (kv::TKvDb::SearchThreadConn(false) != nullptr) kv::TKvDb::DestroyThreadConn();
    kv::gKVConfig = nullptr;
  } catch (const std::exception& e) {
    kv::gKVConfig = nullptr;
    std::cerr << "kalvo-exchange: " << e.what() << "\n";
    rc = 1;
  }
  kv::fb::Shutdown();
  return rc;
}
