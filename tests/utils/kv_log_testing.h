#pragma once
// A program folder of its own for the log tests: the log and its INI live in a fresh temporary
// folder, and the program pretends to be "<folder>/kalvo".
#include <memory>
#include <string>
#include <vector>

#include "kv_log.h"
#include "kv_tempdir_testing.h"

namespace kv::testing {

class TLogFolder : public TTempDir {
 public:
  TLogFolder() { PretendProgram("kalvo"); }

  std::string LogFile() const { return File("kalvo.log"); }

  // The configuration as the program's INI holds it: Windows-1251 text with CR LF lines.
  void SetAcceptedLevel(const std::string& level) const {
    Write("kalvo.ini", "[OPTIONS]\r\nACCEPT_MSG_LEVEL=" + level + "\r\n");
  }

  // A log made the program's one log and opened.
  static std::unique_ptr<TFileLog> OpenLog(const TFileLogOptions& options = {}) {
    auto log = std::make_unique<TFileLog>(options);
    gFileLog = log.get();
    log->Initialize();
    return log;
  }
};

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
