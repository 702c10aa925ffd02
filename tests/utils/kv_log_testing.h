#pragma once
// A program folder of its own for the log tests: the log and its INI live in a fresh temporary
// folder, and the program pretends to be "<folder>/kalvo".
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kv_log.h"
#include "kv_paths.h"

namespace kv::testing {

class TLogFolder {
 public:
  TLogFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "kalvo_log_XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    FPath = name;
    SetProgramFileNameOverride((FPath / "kalvo").string());
  }
  ~TLogFolder() {
    SetProgramFileNameOverride({});
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TLogFolder(const TLogFolder&) = delete;
  TLogFolder& operator=(const TLogFolder&) = delete;

  std::string File(const std::string& name) const { return (FPath / name).string(); }
  std::string LogFile() const { return File("kalvo.log"); }

  // The configuration as the program's INI holds it: Windows-1251 text with CR LF lines.
  void SetAcceptedLevel(const std::string& level) const {
    std::ofstream(File("kalvo.ini"), std::ios::binary | std::ios::trunc)
        << "[OPTIONS]\r\nACCEPT_MSG_LEVEL=" << level << "\r\n";
  }

  // A log made the program's one log and opened.
  static std::unique_ptr<TFileLog> OpenLog(const TFileLogOptions& options = {}) {
    auto log = std::make_unique<TFileLog>(options);
    gFileLog = log.get();
    log->Initialize();
    return log;
  }

 private:
  std::filesystem::path FPath;
};

inline std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a log file without their CR LF; a last line without CR LF is kept as "<partial>...".
inline std::vector<std::string> ReadLogLines(const std::string& file) {
  const std::string text = ReadBytes(file);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back("<partial>" + text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace kv::testing
