/*
 * Tests the file log: which severities the INI lets through, the tab-separated line form, cutting
 * the file down to its tail, Initialize errors, failed writes and concurrent writers. Most tests
 * make a log the global gFileLog before Initialize, log a few messages, then wait in WaitIdle
 * until the background writer has drained before reading the file back. ParseLine checks each
 * line's fixed form and splits it into the fields that the tests compare.
 */
#include "kv_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "kv_cp1251.h"
#include "kv_dbg_utils.h"
#include "kv_log_testing.h"

namespace kv {
namespace {

using testing::ReadBytes;
using testing::ReadLogLines;
using testing::TLogFolder;

constexpr auto kDrain = std::chrono::seconds(30);  // generous: only a hung writer takes this long

// Fields of one parsed log line; all are empty when ParseLine rejects the line.
struct TLine {
  std::string Stamp, Severity, ThreadId, Category, Text;
};

// Needs the same length as the form; each 'd' takes any digit and every other character must match
// exactly, so "12:34" fits "dd:dd" but "1:234" does not.
bool HasForm(const std::string& text, const char* form) {  // 'd' stands for a digit
  if (text.size() != std::strlen(form)) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i])
      return false;
  return true;
}

// Splits "stamp<TAB>SEV:0xTTTT<TAB>[CAT]<TAB>text" and checks the fixed parts of its form.
TLine ParseLine(const std::string& line) {
  std::vector<std::string> f;
  // A missing tab gives npos, and substr(pos, npos - pos) then takes the rest, so the last field
  // is always pushed, even when it is empty.
  for (std::size_t pos = 0;;) {
    const auto tab = line.find('\t', pos);
    f.push_back(line.substr(pos, tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  // The second field must be three severity letters, ":0x", then only upper-case hex digits from
  // offset 6, at least four of them since the size is at least 10; the text may hold no CR or LF.
  const bool ok = f.size() == 4 && HasForm(f[0], "dddd-dd-dd dd:dd:dd,ddd") && f[1].size() >= 10 &&
                  f[1].compare(3, 3, ":0x") == 0 &&
                  f[1].find_first_not_of("0123456789ABCDEF", 6) == std::string::npos && f[2].size() > 2 &&
                  f[2].front() == '[' && f[2].back() == ']' &&
                  f[3].find_first_of("\r\n") == std::string::npos;
  // The failure is recorded, and the empty TLine lets the caller's comparisons fail without
  // stopping the test.
  if (!ok) {
    ADD_FAILURE() << "malformed line: " << line;
    return {};
  }
  return {f[0], f[1].substr(0, 3), f[1].substr(6), f[2].substr(1, f[2].size() - 2), f[3]};
}

// %04X pads to four upper-case digits but never cuts: tid 255 gives "00FF", tid 70000 gives
// "11170".
std::string Hex4(pid_t tid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(tid));
  return buf;
}

TEST(FileLog, AcceptedSeverityComesFromTheConfiguration) {
  struct TCase {
    const char* Level;  // nullptr: no INI at all
    const char* Written;
  } cases[] = {
      {"DBG", "DBG INF WAR ERR "}, {"INF", "INF WAR ERR "}, {"WAR", "WAR ERR "},       {"ERR", "ERR "},
      {"inf", "INF WAR ERR "},     {"War", "INF WAR ERR "}, {nullptr, "INF WAR ERR "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Level ? c.Level : "(no INI)");
    // A fresh folder per case, so an INI from an earlier case can't leak in; the lower- and
    // mixed-case names end up where a missing INI does, at INF.
    TLogFolder folder;
    if (c.Level) folder.SetAcceptedLevel(c.Level);
    auto log = TLogFolder::OpenLog();
    log->LogD("d");
    log->LogI("i");
    log->LogW("w");
    log->LogE("e");
    ASSERT_TRUE(log->WaitIdle(kDrain));
    std::string written;
    // Each severity plus a space, in file order, so "DBG INF WAR ERR " means all four were written
    // in order.
    for (const auto& line : ReadLogLines(folder.LogFile())) written += ParseLine(line).Severity + " ";
    EXPECT_EQ(written, c.Written);
  }
}

TEST(FileLog, NoneStartsNoWriterAndCreatesNoFile) {
  TLogFolder folder;
  folder.SetAcceptedLevel("NONE");
  auto log = TLogFolder::OpenLog();
  EXPECT_EQ(log->AcceptedSeverity(), TLogSeverity::NONE);
  EXPECT_FALSE(log->HasWriter());
  log->LogE("lost");
  LogException("lost", std::runtime_error("x"));
  // A zero timeout is enough: with no writer, the messages are dropped and nothing is pending.
  EXPECT_TRUE(log->WaitIdle(std::chrono::milliseconds(0)));
  log.reset();
  EXPECT_FALSE(std::filesystem::exists(folder.LogFile()));
  EXPECT_EQ(gFileLog, nullptr);  // the destroyed log left the global
  // Logging through the free function with no global log must not fail.
  LogI("nowhere");
}

TEST(FileLog, WritesOneTabSeparatedCp1251LinePerMessage) {
  TLogFolder folder;
  folder.SetAcceptedLevel("DBG");
  auto log = std::make_unique<TFileLog>();
  gFileLog = log.get();
  // Logged before Initialize, yet expected as the first line of the file.
  log->LogI("queued before the file was open");
  log->Initialize();

  // The expected text shows a CR LF pair becoming one space, and a lone LF or lone CR each
  // becoming one space.
  log->LogW("tab\there crlf\r\nlf\ncr\rend", TLogCategory::USER);
  // Passed as plain text, so the % sequences are not formatted.
  log->LogI("100% done, %s %d %n stay as they are", TLogCategory::STAT);
  log->LogIF(TLogCategory::DB, "%d%% of [%s]", 50, "Выбрано");
  LogUserAction("Выбрано - [OK (btnOk)]");
  LogEF("code %d", 7);
  pid_t workerTid = 0;
  std::thread([&] {
    workerTid = gettid();
    LogD("from a worker", TLogCategory::DB);
  }).join();
  ASSERT_TRUE(log->WaitIdle(kDrain));

  const auto lines = ReadLogLines(folder.LogFile());
  struct TExpected {
    const char *Severity, *Category, *Text;
  } expected[] = {
      {"INF", "CORE", "queued before the file was open"},
      {"WAR", "USER", "tab here crlf lf cr end"},
      {"INF", "STAT", "100% done, %s %d %n stay as they are"},
      {"INF", "DB", "50% of [Выбрано]"},
      {"INF", "USER", "Выбрано - [OK (btnOk)]"},
      {"ERR", "CORE", "code 7"},
      {"DBG", "DB", "from a worker"},
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const TLine l = ParseLine(lines[i]);
    EXPECT_EQ(l.Severity, expected[i].Severity);
    EXPECT_EQ(l.Category, expected[i].Category);
    EXPECT_EQ(l.Text, Utf8ToCp1251(expected[i].Text));
    // Lines from the main thread carry "0000"; only the last line, from the worker, carries its
    // real tid.
    EXPECT_EQ(l.ThreadId, i + 1 < lines.size() ? "0000" : Hex4(workerTid));
  }
  // Cyrillic is stored as Windows-1251 bytes.
  EXPECT_NE(ReadBytes(folder.LogFile()).find("\xC2\xFB\xE1\xF0\xE0\xED\xEE - [OK"), std::string::npos);
}

// Lines of 30 bytes ("line 07......\r\n"); a shorter first line makes the size odd.
std::string LinesOfSize(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    std::string line = "line " + std::to_string(i);
    // The first line takes size % 30 bytes when that is not zero: 899 gives a 29-byte line and
    // then 29 lines of 30.
    const std::size_t want = i == 0 && size % 30 ? size % 30 : 30;
    line.resize(want - 2, '.');
    text += line + "\r\n";
  }
  return text;
}

// The 900-byte case reaches CutSize 1000 exactly and is cut; the 899-byte case stays at 999 bytes
// and is not.
TEST(FileLog, CutsFromTheLimitToItsTailAtALineStart) {
  // A main-thread CORE line is 44 bytes plus its text; 56 characters make it 100.
  const std::string text(56, 'x');
  struct TCase {
    std::size_t Before;  // file size before the line is logged
    bool Cut;
  } cases[] = {{900, true}, {899, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before);
    TLogFolder folder;
    const std::string before = LinesOfSize(c.Before);
    ASSERT_EQ(before.size(), c.Before);
    std::ofstream(folder.LogFile(), std::ios::binary) << before;

    auto log = TLogFolder::OpenLog({.FileName = {}, .CutSize = 1000, .KeepSize = 600});
    log->LogI(text);
    ASSERT_TRUE(log->WaitIdle(kDrain));
    const std::string afterLine = ReadBytes(folder.LogFile());
    // Keeping 600 of 1000 bytes would start at 400; the kept tail starts after the line feed at
    // 389 (610 bytes), since the one at 419 would leave only 580.
    ASSERT_EQ(afterLine.size(), c.Cut ? 610u : 999u);  // 610: the tail after the line feed at 389
    // The logged line is the file's last 100 bytes.
    const std::string whole = before + afterLine.substr(afterLine.size() - 100);
    EXPECT_EQ(afterLine, c.Cut ? whole.substr(390) : whole);

    if (c.Cut) {
      log->LogI("next");  // written at the new end
      ASSERT_TRUE(log->WaitIdle(kDrain));
      EXPECT_EQ(ReadBytes(folder.LogFile()).substr(0, afterLine.size()), afterLine);
      EXPECT_EQ(ParseLine(ReadLogLines(folder.LogFile()).back()).Text, "next");
      // 44 bytes of fixed parts plus "next".
      EXPECT_EQ(ReadBytes(folder.LogFile()).size(), afterLine.size() + 48);
    }
  }
}

TEST(FileLog, CutAtRealSizesKeepsAtLeastTheLastTwentyMillionBytes) {
  TLogFolder folder;
  const int fd = open(folder.LogFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // A sparse file with line feeds at 400,000, 499,999 and 500,000 only: the tail after 499,999 is
  // exactly 20,000,000 bytes; the one after 500,000 would be a byte short.
  ASSERT_EQ(ftruncate(fd, 20'499'999), 0);
  // Line feeds at 499,999 and 500,000 bracket the boundary; the earlier one at 400,000 would keep
  // more than needed, yet the expected tail starts just after 499,999.
  for (off_t at : {400'000, 499'999, 500'000}) ASSERT_EQ(pwrite(fd, "\n", 1, at), 1);
  ASSERT_EQ(pwrite(fd, "MARK", 4, 500'001), 4);
  auto fileSize = [fd] {
    struct stat st {};
    fstat(fd, &st);
    return st.st_size;
  };

  // 20,499,999 bytes is under the 20,500,000 limit, so nothing is cut.
  EXPECT_FALSE(TFileLog::CheckLogSize(fd, 20'500'000, 20'000'000));
  EXPECT_EQ(fileSize(), 20'499'999);

  ASSERT_EQ(pwrite(fd, "\n", 1, 20'499'999), 1);
  EXPECT_TRUE(TFileLog::CheckLogSize(fd, 20'500'000, 20'000'000));
  EXPECT_EQ(fileSize(), 20'000'000);
  char head[5] = {};
  ASSERT_EQ(pread(fd, head, 5, 0), 5);
  EXPECT_EQ(std::string(head, 5), "\nMARK");
  // The file offset is left at the new end, so later writes append there.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 20'000'000);
  close(fd);
}

TEST(FileLog, InitializeFailures) {
  TLogFolder folder;
  const std::string name = folder.File("no/such/folder/kalvo.log");
  auto log = std::make_unique<TFileLog>(TFileLogOptions{.FileName = name});
  gFileLog = log.get();
  try {
    log->Initialize();
    FAIL() << "no exception";
  } catch (const EKvLog& e) {
    EXPECT_EQ(std::string(e.what()), "Log system initialization failed. Log file name \"" + name +
                                         "\"\r\nSystem error code - 2, message - " +
                                         std::generic_category().message(ENOENT));
  }

  // Initialize requires that the object is already the program's one log.
  TFileLog other(TFileLogOptions{.FileName = folder.File("other.log")});
  try {
    other.Initialize();
    FAIL() << "no exception";
  } catch (const EKvLog& e) {
    EXPECT_NE(std::string(e.what()).find("Only one instange possible"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("other.log")));
}

// Atomic because the sink may be called from the writer's thread.
std::atomic<int> gWriteFailures{0};

TEST(FileLog, FailedWritesAreOnlyTracedAndTheWriterGoesOn) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TLogFolder folder;
  gWriteFailures = 0;
  SetDbgSink([](const std::string& line) {
    if (line.find("WriteToFile func.") != std::string::npos) ++gWriteFailures;
  });
  // Each write to /dev/full fails with no space left, so each record should give exactly one
  // trace.
  auto log = TLogFolder::OpenLog({.FileName = "/dev/full"});  // every write fails: no space left
  for (int i = 1; i <= 2; ++i) {
    log->LogI("cannot be written");
    ASSERT_TRUE(log->WaitIdle(kDrain));  // the failed record is dropped, not retried
    EXPECT_EQ(gWriteFailures.load(), i);
  }
  log.reset();
  SetDbgSink(nullptr);
}

TEST(FileLog, ConcurrentWritersLoseAndMixNothing) {
  TLogFolder folder;
  auto log = TLogFolder::OpenLog();
  constexpr int kThreads = 4, kEach = 100;
  // Each thread writes only its own slot, so filling tids needs no lock.
  std::vector<std::string> tids(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      tids[t] = Hex4(gettid());
      for (int i = 0; i < kEach; ++i) LogIF(TLogCategory::DB, "writer %d message %d Сообщение", t, i);
    });
  for (auto& th : threads) th.join();
  ASSERT_TRUE(log->WaitIdle(kDrain));
  log->LogI("last before shut-down");
  log.reset();  // stops the writer; what was queued before still reaches the file

  const auto lines = ReadLogLines(folder.LogFile());
  // 400 writer lines plus the one logged just before reset.
  ASSERT_EQ(lines.size(), std::size_t(kThreads * kEach + 1));
  std::vector<int> next(kThreads, 0);
  const std::string tail = " " + Utf8ToCp1251("Сообщение");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const TLine l = ParseLine(lines[i]);
    int t = -1, n = -1, end = 0;
    // %n is not counted in sscanf's result, so 2 means both numbers were read, and end is the
    // offset after them.
    ASSERT_EQ(std::sscanf(l.Text.c_str(), "writer %d message %d%n", &t, &n, &end), 2) << lines[i];
    ASSERT_TRUE(t >= 0 && t < kThreads) << lines[i];
    EXPECT_EQ(l.Text.substr(static_cast<std::size_t>(end)), tail);
    EXPECT_EQ(n, next[t]++) << "each writer's lines keep their order";
    EXPECT_EQ(l.ThreadId, tids[t]);
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
  EXPECT_EQ(ParseLine(lines.back()).Text, "last before shut-down");
}

}  // namespace
}  // namespace kv
