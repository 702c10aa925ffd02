/*
 * Callers on any thread flatten each message to one line and push it onto a shared deque under
 * QueueLock, then signal an auto-reset event. One writer thread, started by the constructor unless
 * the accepted severity is NONE, wakes on that event or once a second and drains the queue into
 * the file. Messages wait in the queue until Initialize stores the descriptor. After every drain,
 * CheckLogSize moves the file's tail to the front once the file reaches CutSize. The destructor
 * sets Terminated, wakes the writer for one last drain, joins it and closes the file. The free
 * functions forward through gFileLog and do nothing while it is null.
 */
#include "kv_log.h"
#include "uBkThread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "kv_cp1251.h"
#include "kv_datetime.h"
#include "kv_dbg_utils.h"
#include "kv_ehandler.h"
#include "kv_extinifile.h"
#include "kv_format.h"
#include "kv_paths.h"

namespace kv {

// Initialize refuses to run unless this points to the object, and the destructor clears it only
// when it points to the object being destroyed.
TFileLog* gFileLog = nullptr;

namespace {

// Indexed by the enum values, so the order must match TLogSeverity; ReadAcceptedSeverity scans
// indices 0 through NONE, so "NONE" has to stay at index 4.
constexpr const char* kSeverityNames[] = {"DBG", "INF", "WAR", "ERR", "NONE"};
constexpr const char* kCategoryNames[] = {"USER", "CORE", "DB", "STAT"};
// With no signal the writer still wakes this often, so it notices Terminated.
constexpr auto kWriterWait = std::chrono::milliseconds(1000);

// Text is already flattened by OneLine and stays UTF-8 until WriteToFile converts it; ThreadId 0
// marks the main thread.
struct TLogMessage {
  TDateTime Time = 0;
  std::uint32_t ThreadId = 0;
  TLogSeverity Severity = TLogSeverity::INF;
  TLogCategory Category = TLogCategory::CORE;
  std::string Text;
};

// Set by any number of Set calls, consumed by one Wait.
class TAutoResetEvent {
 public:
  // The flag is set under the lock, so a Set that comes before Wait is not lost; several Sets
  // collapse into one wake-up, which is enough because Drain empties the whole queue.
  void Set() {
    {
      std::lock_guard lock(FLock);
      FSignalled = true;
    }
    FCond.notify_one();
  }
  // True when signalled within timeout; the signal is consumed.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FLock);
    // The predicate ignores spurious wake-ups; on timeout the flag stays as it was.
    if (!FCond.wait_for(lock, timeout, [this] { return FSignalled; })) return false;
    FSignalled = false;
    return true;
  }

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FSignalled = false;
};

// The match is exact and case-sensitive, so a value such as "inf" or "ERROR" falls back to INF, as
// does the default passed in.
TLogSeverity ReadAcceptedSeverity() {
  const std::string level = TExtIniFile::ReadValueExt("ACCEPT_MSG_LEVEL", std::string("INF"));
  for (int i = 0; i <= static_cast<int>(TLogSeverity::NONE); ++i)
    if (level == kSeverityNames[i]) return static_cast<TLogSeverity>(i);
  return TLogSeverity::INF;
}

// Every TAB, CR LF pair, lone LF and lone CR becomes one blank, so a message is exactly one line.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The LF of a CR LF pair is skipped, so the pair gives one blank: "a\r\nb" becomes "a b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

// The writer runs at the highest priority the process may give it (see SetThreadPriority).
void RaiseWriterPriority() {
  // When the call fails, the failure is only traced and the writer keeps running at its current
  // priority.
  if (!SetThreadPriority(CurrentThreadId(), TThreadPriority::TimeCritical))
    dbg_last_err("INF: TLogThread - priority left normal", errno);
}

// Loops because pread may return fewer bytes than asked and EINTR is retried; a zero read sets
// EIO, so callers tracing errno still report an error.
bool ReadAll(int fd, char* buf, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pread(fd, buf, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    buf += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Loops like ReadAll until all bytes are written; an error or a zero-byte write returns false.
bool WriteAll(int fd, const char* buf, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, buf, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Offset of the last line feed at or before from, or -1.
off_t FindLineFeedBackwards(int fd, off_t from) {
  constexpr off_t kChunk = off_t{64} * 1024;
  std::string buf;
  // Exclusive end, so the byte at from is searched too: from = 100 reads [0, 101) in one chunk.
  off_t end = from + 1;  // exclusive
  while (end > 0) {
    const off_t begin = std::max<off_t>(0, end - kChunk);
    buf.resize(static_cast<std::size_t>(end - begin));
    if (!ReadAll(fd, buf.data(), buf.size(), begin)) return -2;
    const auto pos = buf.rfind('\n');
    if (pos != std::string::npos) return begin + static_cast<off_t>(pos);
    end = begin;
  }
  return -1;
}

}  // namespace

// Shared by the calling threads and the writer. Fd is atomic because Initialize stores it on the
// owner's thread while the writer loads it.
struct TFileLog::TState {
  std::uint64_t CutSize = 0, KeepSize = 0;
  pid_t MainTid = 0;
  std::atomic<int> Fd{-1};

  std::mutex QueueLock;  // held for one push or one pop (and the idle bookkeeping)
  std::deque<TLogMessage> Queue;
  // True for the whole of a Drain, so WaitIdle does not report idle while a popped message is
  // still being written.
  bool Draining = false;
  std::condition_variable Idle;

  TAutoResetEvent Event;
  std::atomic<bool> Terminated{false};
  std::thread Writer;

  void Run();
  void Drain();
  bool WriteToFile(int fd, const TLogMessage& m);
};

void TFileLog::TState::Run() {
  SetCurrentThreadName("Log thread");
  RaiseWriterPriority();
  dbg("INF: TLogThread.Execute - enter");
  try {
    while (!Terminated.load()) {
      dbg("Wait for message in TLogThread.Execute");
      // On timeout the loop only re-checks Terminated.
      if (!Event.Wait(kWriterWait)) continue;
      sched_yield();
      Drain();
    }
    // What was queued before the owner asked the writer to stop still goes to the file, so the
    // last lines before shut-down are never lost to a race with the stop request.
    Drain();
  } catch (const std::exception& e) {
    // An exception ends the writer loop; messages queued afterwards stay in the queue unwritten.
    dbg_exception(e, "TLogThread.Execute");
  }
  dbg("INF: TLogThread.Execute - leave");
}

// The lock is taken for each pop, not for the disk write, so Log callers wait only for the push.
// After a write failure the rest stays queued for the next wake-up.
void TFileLog::TState::Drain() {
  {
    std::lock_guard lock(QueueLock);
    Draining = true;
  }
  // Until Initialize has opened the file the messages wait in the queue.
  if (const int fd = Fd.load(); fd >= 0) {
    for (;;) {
      TLogMessage m;
      {
        std::lock_guard lock(QueueLock);
        if (Queue.empty()) break;
        m = std::move(Queue.front());
        Queue.pop_front();
      }
      if (!WriteToFile(fd, m)) {
        dbg("ERR: TLogThread.Execute failed because of an error in WriteToFile func.");
        break;
      }
    }
    // The size is checked once per drain, so the file can pass CutSize by one batch before it is
    // cut.
    CheckLogSize(fd, CutSize, KeepSize);
  }
  {
    std::lock_guard lock(QueueLock);
    Draining = false;
  }
  // Notified after Draining is cleared, so WaitIdle's predicate can see the idle state.
  Idle.notify_all();
}

// The file is opened without O_APPEND, so each line goes at the current file position, which
// Initialize and CheckLogSize keep at the end.
bool TFileLog::TState::WriteToFile(int fd, const TLogMessage& m) {
  std::string line = FormatLogTimeStamp(m.Time);
  line += '\t';
  line += kSeverityNames[static_cast<int>(m.Severity)];
  // At least four hex digits: the main thread shows as 0x0000.
  line += Format(":0x%04X\t[", m.ThreadId);
  line += kCategoryNames[static_cast<int>(m.Category)];
  line += "]\t";
  line += Utf8ToCp1251(m.Text);
  line += "\r\n";
  const ssize_t n = write(fd, line.data(), line.size());
  // A short write also counts as failure, traced as EIO.
  if (n != static_cast<ssize_t>(line.size())) {
    dbg_last_err("TFileLog.WriteToFile", n < 0 ? errno : EIO);
    return false;
  }
  // A failed flush is only traced; the line counts as written.
  if (fdatasync(fd) != 0) dbg_last_err("TFileLog.WriteToFile - flush", errno);
  return true;
}

// Out-of-range values give "" instead of reading past the array.
const char* SeverityName(TLogSeverity severity) noexcept {
  const auto i = static_cast<std::size_t>(severity);
  return i < std::size(kSeverityNames) ? kSeverityNames[i] : "";
}

const char* CategoryName(TLogCategory category) noexcept {
  const auto i = static_cast<std::size_t>(category);
  return i < std::size(kCategoryNames) ? kCategoryNames[i] : "";
}

TFileLog::TFileLog() : TFileLog(TFileLogOptions{}) {}

TFileLog::TFileLog(const TFileLogOptions& options) : FState(std::make_unique<TState>()) {
  // Checked first because CheckLogSize computes size - keepSize - 1 and relies on size >= cutSize
  // > keepSize to keep it from going below zero.
  if (options.KeepSize >= options.CutSize)
    throw std::invalid_argument("TFileLog: KeepSize must be below CutSize");
  FFileName = options.FileName.empty() ? ProgramFileWithExt(".log") : options.FileName;
  FState->CutSize = options.CutSize;
  FState->KeepSize = options.KeepSize;
  FState->MainTid = CurrentThreadId();
  FAccepted = ReadAcceptedSeverity();
  // The thread gets a raw TState pointer; the destructor joins the thread before FState is
  // destroyed.
  if (FAccepted != TLogSeverity::NONE) FState->Writer = std::thread([s = FState.get()] { s->Run(); });
}

TFileLog::~TFileLog() {
  if (FState->Writer.joinable()) {
    // Terminated is stored before the signal, so the woken writer leaves its loop and does the
    // final Drain.
    FState->Terminated.store(true);
    FState->Event.Set();
    FState->Writer.join();
  }
  // exchange closes the descriptor once, even if a Drain ran concurrently.
  if (const int fd = FState->Fd.exchange(-1); fd >= 0) close(fd);
  if (gFileLog == this) gFileLog = nullptr;
}

void TFileLog::Initialize() {
  if (gFileLog != this)
    throw EKvLog(Format("Only one instange possible (src/utils/kv_log, line %d)", __LINE__));
  // A second call returns without reopening the file.
  if (FAccepted == TLogSeverity::NONE || FState->Fd.load() >= 0) return;
  const int fd = open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // The descriptor is placed at the end, so new lines follow the existing content.
  if (fd < 0 || lseek(fd, 0, SEEK_END) < 0) {
    const int err = errno;
    if (fd >= 0) close(fd);
    throw EKvLog(Format(
        "Log system initialization failed. Log file name \"%s\"\r\nSystem error code - %d, message - %s",
        FFileName.c_str(), err, std::generic_category().message(err).c_str()));
  }
  FState->Fd.store(fd);
  FState->Event.Set();  // messages queued before the file was open
}

// NONE is never accepted, neither as a setting nor as a message's own severity.
bool TFileLog::Accepts(TLogSeverity severity) const noexcept {
  return FAccepted != TLogSeverity::NONE && severity >= FAccepted && severity != TLogSeverity::NONE;
}

bool TFileLog::HasWriter() const noexcept {
  return FState->Writer.joinable();
}

void TFileLog::Log(std::string_view text, TLogSeverity severity, TLogCategory category) {
  if (!Accepts(severity)) return;
  Queue(text, severity, category);
}

void TFileLog::Queue(std::string_view text, TLogSeverity severity, TLogCategory category) {
  TLogMessage m;
  m.Time = Now();
  const int tid = CurrentThreadId();
  // Main-thread lines carry 0, every other thread its own id.
  m.ThreadId = tid == FState->MainTid ? 0 : static_cast<std::uint32_t>(tid);
  m.Severity = severity;
  m.Category = category;
  m.Text = OneLine(text);
  {
    std::lock_guard lock(FState->QueueLock);
    FState->Queue.push_back(std::move(m));
  }
  FState->Event.Set();
}

void TFileLog::LogException(std::string_view text, const std::exception& e, TLogCategory category) {
  // Tested up front, so the exception text is not built when ERR is filtered out.
  if (!Accepts(TLogSeverity::ERR)) return;
  std::string all(text);
  // OneLine in Queue turns this CR LF into a blank, so "failed" plus the exception info is logged
  // as "failed <info>" on one line.
  if (!all.empty()) all += "\r\n";
  all += TEHandler::BuildExceptionInfo(e);
  Queue(all, TLogSeverity::ERR, category);
}

// Returns false on timeout. It always times out when there is no writer or the file is not open
// yet, because the queue then never empties.
bool TFileLog::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FState->QueueLock);
  return FState->Idle.wait_for(lock, timeout, [this] { return FState->Queue.empty() && !FState->Draining; });
}

bool TFileLog::CheckLogSize(int fd, std::uint64_t cutSize, std::uint64_t keepSize) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    dbg_last_err("TFileLog.CheckLogSize - size", errno);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // size <= keepSize also keeps size - keepSize - 1 from going below zero.
  if (size < cutSize || size <= keepSize) return false;
  // The kept tail starts after a line feed that leaves at least keepSize bytes behind it.
  const off_t lf = FindLineFeedBackwards(fd, static_cast<off_t>(size - keepSize - 1));
  if (lf < 0) {
    if (lf == -2) dbg_last_err("TFileLog.CheckLogSize - read", errno);
    // No LF at or before that offset means no cut now; a later, larger file gives one.
    return false;  // no line start far enough back yet
  }
  std::string tail(size - static_cast<std::uint64_t>(lf) - 1, '\0');
  if (!ReadAll(fd, tail.data(), tail.size(), lf + 1)) {
    dbg_last_err("TFileLog.CheckLogSize - read", errno);
    return false;
  }
  // The tail is read fully into memory first, so writing it back over the front is not hurt by the
  // overlap.
  if (!WriteAll(fd, tail.data(), tail.size(), 0) || ftruncate(fd, static_cast<off_t>(tail.size())) != 0) {
    dbg_last_err("TFileLog.CheckLogSize - write", errno);
    // pwrite and ftruncate leave the file position beyond the new end; moving it back to the end
    // keeps the next write from leaving a gap.
    lseek(fd, 0, SEEK_END);
    return false;
  }
  if (fdatasync(fd) != 0) dbg_last_err("TFileLog.CheckLogSize - flush", errno);
  lseek(fd, 0, SEEK_END);
  if (DbgEnabled())
    dbg(Format("INF: Cut log size from %llu to %llu", static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(tail.size())));
  return true;
}

// ---- Formatting twins and the helpers over gFileLog ----

void TFileLog::LogV(TLogSeverity severity, TLogCategory category, const char* fmt, va_list args) {
  // Formatting happens only for accepted severities, so filtered calls cost no formatting.
  if (Accepts(severity)) Queue(FormatV(fmt, args), severity, category);
}

// Needs the enclosing function's last named parameter to be fmt; va_end follows the single
// forwarding call.
#define KV_LOG_VA(function, severity, category) \
  va_list args;                                 \
  va_start(args, fmt);                          \
  function(severity, category, fmt, args);      \
  va_end(args)

void TFileLog::LogDF(const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::DBG, TLogCategory::CORE);
}
void TFileLog::LogIF(const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::INF, TLogCategory::CORE);
}
void TFileLog::LogWF(const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::WAR, TLogCategory::CORE);
}
void TFileLog::LogEF(const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::ERR, TLogCategory::CORE);
}
void TFileLog::LogDF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::DBG, c);
}
void TFileLog::LogIF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::INF, c);
}
void TFileLog::LogWF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::WAR, c);
}
void TFileLog::LogEF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(LogV, TLogSeverity::ERR, c);
}

namespace {
// The format attribute sits on a separate declaration so the compiler checks callers' formats.
void HelperV(TLogSeverity severity, TLogCategory category, const char* fmt, va_list args)
    __attribute__((format(printf, 3, 0)));
void HelperV(TLogSeverity severity, TLogCategory category, const char* fmt, va_list args) {
  // gFileLog is read once, so the test and the call use the same pointer.
  if (TFileLog* log = gFileLog) log->LogV(severity, category, fmt, args);
}
}  // namespace

void LogDF(const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::DBG, TLogCategory::CORE);
}
void LogIF(const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::INF, TLogCategory::CORE);
}
void LogWF(const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::WAR, TLogCategory::CORE);
}
void LogEF(const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::ERR, TLogCategory::CORE);
}
void LogDF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::DBG, c);
}
void LogIF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::INF, c);
}
void LogWF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::WAR, c);
}
void LogEF(TLogCategory c, const char* fmt, ...) {
  KV_LOG_VA(HelperV, TLogSeverity::ERR, c);
}

#undef KV_LOG_VA

// Does nothing while gFileLog is null; severity filtering happens in the member Log.
void Log(std::string_view text, TLogSeverity severity, TLogCategory category) {
  if (TFileLog* log = gFileLog) log->Log(text, severity, category);
}
void LogD(std::string_view text, TLogCategory category) {
  Log(text, TLogSeverity::DBG, category);
}
void LogI(std::string_view text, TLogCategory category) {
  Log(text, TLogSeverity::INF, category);
}
void LogW(std::string_view text, TLogCategory category) {
  Log(text, TLogSeverity::WAR, category);
}
void LogE(std::string_view text, TLogCategory category) {
  Log(text, TLogSeverity::ERR, category);
}
void LogUserAction(std::string_view text) {
  Log(text, TLogSeverity::INF, TLogCategory::USER);
}

void LogException(std::string_view text, const std::exception& e, TLogCategory category) {
  if (TFileLog* log = gFileLog) log->LogException(text, e, category);
}

}  // namespace kv
