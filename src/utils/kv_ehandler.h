#pragma once
// The application-wide exception handler and the exception report written to the log.
//
// The window layer calls TEHandler::OnAppException for every exception that reaches the message loop
// (a silent abort is filtered before); the report it logs carries the stack trace of the throw site,
// captured when the exception was thrown (see kv_ehandler_hook.cpp).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// Separates what the user is told from the technical details (an engine's or a system's own
// message, often English) that follow it.
inline constexpr const char* kTechnicalInfo = "\r---\rТехническая информация:\r";

// One frame of a stack trace as far as the debug information knows it.
struct TTraceFrame {
  std::uintptr_t Address = 0;
  std::string File;      // source file; empty when unknown (libraries without debug information)
  std::string Unit;      // File's base name without extension, upper case ("KV_LOG")
  std::string Function;  // demangled routine name
  unsigned Line = 0;
};

class TEHandler {
 public:
  // Receives the text shown to the user; the window layer routes it to its information box.
  using TMessageSink = std::function<void(const std::string& text)>;

  // Creates the handler: masks all six floating-point exceptions of the processor (invalid
  // operation, denormal operand, division by zero, overflow, underflow, precision) on the calling
  // thread, remembering the previous mask, so a division by zero yields an infinity or NaN. Threads
  // created afterwards inherit the mask, so it is called first thing on the main thread.
  // A second call while patched does nothing.
  static void PatchApplication();
  // Restores the previous floating-point mask; nothing when not patched.
  static void UnpatchApplication();
  static bool IsPatched();

  // An exception that reached the message loop: logged with "Application handled action", then
  // Perform(e, ""). A silent abort (EAbort) is ignored. Never throws.
  static void OnAppException(const std::exception& e) noexcept;
  // Logs e (ERR, CORE) and shows the user its message, or, with userText,
  // userText + "\r---\rТехническая информация:\r" + message. Never throws.
  static void Perform(const std::exception& e, const std::string& userText = {}) noexcept;

  // "<message>;\r\nКласс ошибки: [<class>];" (plus "\r\nКод ошибки [0x<code>];" for EInOutError),
  // then "\r\nStack trace:\r\n" and the filtered frames, one per line:
  //   [0x00005581C0DE1234] kv_unit.cpp: kv::TClass::Routine(int), line 42
  static std::string BuildExceptionInfo(const std::exception& e);

  // nullptr (or an empty function) goes back to the default sink, which writes to stderr.
  static void SetMessageSink(TMessageSink sink);

  // ClassName() of our exceptions, the demangled type name of others ("std::out_of_range").
  static std::string ExceptionClassName(const std::exception& e);

  // Drops the frames without a unit and those of the stack-trace machinery, this handler and the
  // toolkit's dispatch (kHiddenUnits, whole entries), then collapses runs of frames with one address
  // to their first frame; the first two frames are never merged.
  static std::vector<TTraceFrame> FilterTrace(std::vector<TTraceFrame> frames);
  static const char* const kHiddenUnits;
};

}  // namespace kv
