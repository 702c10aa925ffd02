/*
 * Checks the exception handler on several fronts: the text report built from a caught exception,
 * the frame filter, how handled exceptions are logged and shown, and the floating-point exception
 * masking. The helpers are marked noinline so each stays a frame of its own that a trace can be
 * matched against by name. The logging test installs a message sink before any report and clears
 * it afterwards, and it waits for the log to go idle before reading the file. The report is split
 * on CR LF, and the frames are the lines that follow the "Stack trace:" line.
 */
#include "kv_ehandler.h"

#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "kv_cp1251.h"
#include "kv_exceptions.h"
#include "kv_log_testing.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace kv {
namespace {

using testing::ReadLogLines;
using testing::TLogFolder;

// The first reported frame of a trace built from this throw is expected to name this function and
// this test file.
[[gnu::noinline]] void ThrowConvertErrorHere(const char* text) {
  throw EConvertError(text);
}

// The throw itself happens inside the C++ runtime library.
[[gnu::noinline]] int AtOutOfRange(const std::vector<int>& v) {
  // Index size() + 1 is always past the end, so at() throws std::out_of_range from inside the
  // library, yet the trace is expected to start here.
  return v.at(v.size() + 1);
}

// The second exception is thrown from a catch handler while the first is still active; its trace
// must start in this function, not at the inner throw.
[[gnu::noinline]] void ThrowNestedInThisFrame() {
  try {
    ThrowConvertErrorHere("inner");
  } catch (const EConvertError&) {
    throw std::out_of_range("outer");
  }
}

// Splits on CR LF and keeps a trailing empty part: "a\r\nb\r\n" gives {"a", "b", ""}, and empty
// text gives {""}.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", pos)) {
    parts.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  parts.push_back(text.substr(pos));
  return parts;
}

// The report's frames (the lines after "Stack trace:").
std::vector<std::string> TraceOf(const std::string& report) {
  auto lines = SplitCrLf(report);
  const auto at = std::find(lines.begin(), lines.end(), "Stack trace:");
  // EXPECT_NE records the failure and goes on, so an empty list comes back and the callers'
  // ASSERT_FALSE(empty) stops the test.
  EXPECT_NE(at, lines.end()) << report;
  return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, lines.end());
}

// A report starts with the message and ";", then the class line, a code line in hex only for
// errors that carry one (EInOutError here), then "Stack trace:". The "100%" message checks that a
// percent sign comes out literally.
TEST(EHandler, ReportCarriesMessageClassAndCode) {
  struct TCase {
    std::function<void()> Throw;
    const char* Head;
  } cases[] = {
      {[] { throw EConvertError("100% bad"); },
       "100% bad;\r\nКласс ошибки: [EConvertError];\r\nStack trace:\r\n"},
      {[] { throw EInOutError("disk", 0x1F); },
       "disk;\r\nКласс ошибки: [EInOutError];\r\nКод ошибки [0x1F];\r\nStack trace:\r\n"},
      {[] { throw std::out_of_range("range"); },
       "range;\r\nКласс ошибки: [std::out_of_range];\r\nStack trace:\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Head);
    try {
      c.Throw();
      // Reached only if the lambda did not throw.
      FAIL();
    } catch (const std::exception& e) {
      // rfind(head, 0) returns 0 only when the report begins with the expected head.
      EXPECT_EQ(TEHandler::BuildExceptionInfo(e).rfind(c.Head, 0), 0u) << TEHandler::BuildExceptionInfo(e);
    }
  }
}

TEST(EHandler, TraceStartsAtTheThrowSite) {
  std::string report;
  try {
    ThrowConvertErrorHere("thrown deeper");
  } catch (const std::exception& e) {
    report = TEHandler::BuildExceptionInfo(e);  // the throwing frame is gone from the stack by now
  }
  const auto frames = TraceOf(report);
  ASSERT_FALSE(frames.empty()) << report;
  EXPECT_NE(frames.front().find("ThrowConvertErrorHere"), std::string::npos) << report;
  EXPECT_NE(frames.front().find("kv_ehandler_test.cpp"), std::string::npos) << report;
  // The calling test frame must still be in the report, so only the handler's own frames are cut.
  EXPECT_NE(report.find("TraceStartsAtTheThrowSite"), std::string::npos) << report;
  for (const auto& f : frames) {
    EXPECT_EQ(f.find("kv_ehandler.cpp"), std::string::npos) << f;
    EXPECT_EQ(f.find("kv_ehandler_hook.cpp"), std::string::npos) << f;
    EXPECT_EQ(f.find("stacktrace.hpp"), std::string::npos) << f;
  }

  try {
    AtOutOfRange({1, 2});
  } catch (const std::exception& e) {
    const auto fromRuntime = TraceOf(TEHandler::BuildExceptionInfo(e));
    ASSERT_FALSE(fromRuntime.empty());
    EXPECT_NE(fromRuntime.front().find("AtOutOfRange"), std::string::npos) << fromRuntime.front();
  }

  // A second exception thrown while the first is handled gets its own trace.
  try {
    ThrowNestedInThisFrame();
  } catch (const std::exception& e) {
    const auto nested = TraceOf(TEHandler::BuildExceptionInfo(e));
    ASSERT_FALSE(nested.empty());
    EXPECT_NE(nested.front().find("ThrowNestedInThisFrame"), std::string::npos) << nested.front();
  }
}

// Worked through: the hook, empty-unit, KV_EHANDLER and STD_FUNCTION frames go; the two UMAIN
// frames stay; the three HANDLER frames collapse to one, because the dropped KV_EHANDLER frame
// between them no longer separates them; KV_LOG stays.
TEST(EHandler, FilterDropsHiddenAndUnknownUnitsAndCollapsesRepeats) {
  auto frame = [](std::uintptr_t address, const char* unit) {
    TTraceFrame f;
    f.Address = address;
    f.Unit = unit;
    return f;
  };
  const std::vector<TTraceFrame> raw = {
      frame(0xA0, "KV_EHANDLER_HOOK"),
      frame(1, "UMAIN"),
      frame(0xA1, ""),
      frame(1, "UMAIN"),
      frame(2, "HANDLER"),
      frame(0xA2, "KV_EHANDLER"),
      frame(2, "HANDLER"),
      frame(2, "HANDLER"),
      frame(3, "STD_FUNCTION"),
      frame(4, "KV_LOG"),
  };
  std::vector<std::uintptr_t> kept;
  for (const auto& f : TEHandler::FilterTrace(raw)) kept.push_back(f.Address);
  // The first two are never merged; a unit that is only part of a hidden name stays.
  EXPECT_EQ(kept, (std::vector<std::uintptr_t>{1, 1, 2, 4}));
}

// One OnAppException writes two log lines, a "handled action" line and the full report; Perform
// writes the third. EAbort adds nothing.
TEST(EHandler, OnAppExceptionLogsTwiceAndShowsTheMessageOnce) {
  TLogFolder folder;
  auto log = TLogFolder::OpenLog();
  std::vector<std::string> shown;
  // The sink catches the text that would be shown to the user, so the test can compare it.
  TEHandler::SetMessageSink([&](const std::string& text) { shown.push_back(text); });

  try {
    ThrowConvertErrorHere("Не удалось 100%");
  } catch (const std::exception& e) {
    TEHandler::OnAppException(e);
  }
  TEHandler::OnAppException(EAbort());  // a silent abort is neither logged nor shown
  TEHandler::Perform(std::runtime_error("no connection"), "Ошибка! Подключение к базе данных не завершено.");
  // The sink captures the local vector by reference, so it must be cleared before the test
  // returns.
  TEHandler::SetMessageSink(nullptr);
  // Log lines are written asynchronously; reading the file before the writer is idle could see
  // fewer than three lines.
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(30)));

  EXPECT_EQ(
      shown,
      (std::vector<std::string>{
          "Не удалось 100%",
          "Ошибка! Подключение к базе данных не завершено.\r---\rТехническая информация:\rno connection"}));
  const auto lines = ReadLogLines(folder.LogFile());
  ASSERT_EQ(lines.size(), 3u);
  // Every CR LF of a report became one blank.
  const std::string prefixes[] = {
      Utf8ToCp1251(
          "Application handled action Не удалось 100%; Класс ошибки: [EConvertError]; Stack trace: ["),
      Utf8ToCp1251("Не удалось 100%; Класс ошибки: [EConvertError]; Stack trace: ["),
      Utf8ToCp1251("no connection; Класс ошибки: [std::runtime_error]; Stack trace: [")};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Adding 7 skips "[CORE]\t" so that text starts at the report itself.
    const auto text = lines[i].substr(lines[i].find("[CORE]\t") + 7);
    EXPECT_NE(lines[i].find("\tERR:0x0000\t[CORE]\t"), std::string::npos) << lines[i];
    EXPECT_EQ(text.rfind(prefixes[i], 0), 0u) << text;
  }
  // Only the full report line is checked for the throwing function's frame.
  EXPECT_NE(lines[1].find("ThrowConvertErrorHere"), std::string::npos);
}

TEST(EHandler, PatchMasksFloatingPointExceptionsAndUnpatchRestores) {
  // Starts from a known mask: everything masked, then only divide-by-zero and overflow trapping,
  // so the restored value can be checked exactly.
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() & ~0x0100u);  // denormal operand unmasked
#endif
  TEHandler::PatchApplication();
  EXPECT_TRUE(TEHandler::IsPatched());
  // After patching, no floating-point exception traps, so the division below yields infinity
  // instead of a signal.
  EXPECT_EQ(fegetexcept(), 0);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_NE(_mm_getcsr() & 0x0100u, 0u);
#endif
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  feenableexcept(FE_INVALID);  // unmasked meanwhile (a library): the saved mask still comes back
  TEHandler::UnpatchApplication();
  EXPECT_FALSE(TEHandler::IsPatched());
  // Unpatch restores the mask saved by the patch, not the current one, so FE_INVALID enabled in
  // between is gone.
  EXPECT_EQ(fegetexcept(), FE_DIVBYZERO | FE_OVERFLOW);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(_mm_getcsr() & 0x0100u, 0u);
  // Puts the denormal mask back and then masks all exceptions, so later tests run with the default
  // environment.
  _mm_setcsr(_mm_getcsr() | 0x0100u);
#endif
  fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace kv
