#pragma once
// The program's log file: the program's name with ".log", one TAB-separated line per message in
// Windows-1251, for example
//   2023-03-01 10:15:02,481<TAB>INF:0x0000<TAB>[CORE]<TAB>Kalvo - завершение работы
// Callers only queue their messages; the writer thread "Log thread" appends them, flushes after every
// line and cuts the file to its last 20,000,000 bytes once it reaches 20,500,000.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "kv_exceptions.h"

namespace kv {

// In increasing order; NONE is only a setting (no message has it) and switches the log off.
enum class TLogSeverity : std::uint8_t { DBG = 0, INF = 1, WAR = 2, ERR = 3, NONE = 4 };
enum class TLogCategory : std::uint8_t { USER = 0, CORE = 1, DB = 2, STAT = 3 };

// "DBG", "INF", "WAR", "ERR", "NONE"; "USER", "CORE", "DB", "STAT".
const char* SeverityName(TLogSeverity severity) noexcept;
const char* CategoryName(TLogCategory category) noexcept;

// The log file cannot be opened.
class EKvLog : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EKvLog"; }
};

// Where a TFileLog writes and when it cuts the file.
struct TFileLogOptions {
  std::string FileName;                 // empty: the program's name with ".log"
  std::uint64_t CutSize = 20'500'000;   // the file is cut once it is this large or larger...
  std::uint64_t KeepSize = 20'000'000;  // ...to at least this many of its last bytes (KeepSize < CutSize)
};

class TFileLog {
 public:
  // Remembers the calling thread as the main thread (its lines carry thread id 0), reads the
  // accepted severity once from the configuration key "ACCEPT_MSG_LEVEL" and, unless it is NONE,
  // starts the writer thread. The file is not opened yet.
  TFileLog();
  explicit TFileLog(const TFileLogOptions& options);
  // Stops the writer, which first writes what was queued before, joins it and closes the file;
  // messages queued after the writer stopped are discarded.
  ~TFileLog();
  TFileLog(const TFileLog&) = delete;
  TFileLog& operator=(const TFileLog&) = delete;

  // Opens the file (created when missing, written at its end). gFileLog must already point to this
  // object. Raises EKvLog when the file cannot be opened. Does nothing when the severity is NONE.
  void Initialize();

  // Queues text when severity is at least the accepted one. Never waits for the disk; any thread.
  void Log(std::string_view text, TLogSeverity severity, TLogCategory category);
  void LogD(std::string_view text, TLogCategory category = TLogCategory::CORE) {
    Log(text, TLogSeverity::DBG, category);
  }
  void LogI(std::string_view text, TLogCategory category = TLogCategory::CORE) {
    Log(text, TLogSeverity::INF, category);
  }
  void LogW(std::string_view text, TLogCategory category = TLogCategory::CORE) {
    Log(text, TLogSeverity::WAR, category);
  }
  void LogE(std::string_view text, TLogCategory category = TLogCategory::CORE) {
    Log(text, TLogSeverity::ERR, category);
  }
  // Formatting twins: the text is the format filled with the arguments (category CORE unless given).
  void LogDF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void LogIF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void LogWF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void LogEF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void LogDF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void LogIF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void LogWF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void LogEF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void LogV(TLogSeverity severity, TLogCategory category, const char* fmt, va_list args)
      __attribute__((format(printf, 4, 0)));
  // ERR: text, CR LF when text is not empty, then TEHandler::BuildExceptionInfo(e).
  void LogException(std::string_view text, const std::exception& e,
                    TLogCategory category = TLogCategory::CORE);

  bool Accepts(TLogSeverity severity) const noexcept;
  TLogSeverity AcceptedSeverity() const noexcept { return FAccepted; }
  const std::string& FileName() const noexcept { return FFileName; }
  bool HasWriter() const noexcept;

  // Waits until every queued message has been written (and the size checked) or timeout passes;
  // true when the queue is drained. For tests and orderly shut-down.
  bool WaitIdle(std::chrono::milliseconds timeout);

  // The cut of an open log file: when the file is cutSize bytes or larger, moves its tail of at
  // least keepSize bytes, beginning at a line start, to the front and truncates the file there;
  // the file position ends at the new end. A failure is only traced and the file is then left as
  // it was, unless the failure strikes while the tail is being written back. True when cut.
  static bool CheckLogSize(int fd, std::uint64_t cutSize, std::uint64_t keepSize);

 private:
  struct TState;
  void Queue(std::string_view text, TLogSeverity severity, TLogCategory category);

  std::string FFileName;
  TLogSeverity FAccepted = TLogSeverity::INF;
  std::unique_ptr<TState> FState;
};

// The program's one log (set by its owner before Initialize; null when there is none).
extern TFileLog* gFileLog;

// The same through gFileLog, for code that does not own the log; no-ops while there is none.
void Log(std::string_view text, TLogSeverity severity, TLogCategory category);
void LogD(std::string_view text, TLogCategory category = TLogCategory::CORE);
void LogI(std::string_view text, TLogCategory category = TLogCategory::CORE);
void LogW(std::string_view text, TLogCategory category = TLogCategory::CORE);
void LogE(std::string_view text, TLogCategory category = TLogCategory::CORE);
// The user's choices: INF, category USER.
void LogUserAction(std::string_view text);
void LogDF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogIF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogWF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogEF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogDF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogIF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogWF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogEF(TLogCategory category, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogException(std::string_view text, const std::exception& e, TLogCategory category = TLogCategory::CORE);

}  // namespace kv
