/*
 * Implements the application exception handler. It provides a floating-point exception mask that
 * can be applied and undone, and routes user messages to a replaceable sink, with gLock guarding
 * both. A report looks up the stack captured at the throw site by object address and dynamic type,
 * and falls back to the current stack. It resolves debug information only for visible frames, then
 * filters, merges and formats them one per line.
 */
#include "kv_ehandler.h"

#include <cxxabi.h>
#include <fenv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// Set only on x86, where the denormal-operand exception has its own mask bits in the SSE and x87
// control registers.
#define KV_X86_FPU 1
#endif

#include "kv_dbg_utils.h"
#include "kv_ehandler_hook.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_log.h"

namespace kv {

// The stack-trace machinery, this handler, the C runtime's program and thread entries (named when
// its debug information is installed), the standard library's call plumbing and the window
// toolkit's event dispatch.
const char* const TEHandler::kHiddenUnits =
    "KV_EHANDLER; KV_EHANDLER_HOOK; STACKTRACE; COLLECT_UNWIND; "
    "LIBC_START_CALL_MAIN; LIBC-START; PTHREAD_CREATE; CLONE; CLONE3; STD_FUNCTION; STD_THREAD; INVOKE; "
    "KV_APPLICATION; QOBJECTDEFS_IMPL; QCOREAPPLICATION; QAPPLICATION; QWIDGET; QOBJECT; ";

namespace {

// The floating-point control state that PatchApplication changes.
struct TFpuState {
  int Enabled = 0;  // FE_* exceptions that trap
#ifdef KV_X86_FPU
  // The denormal-operand exception is not among the FE_* flags: its mask bits are kept apart.
  static constexpr unsigned kSseDenormalMask = 0x0100;
  static constexpr unsigned short kX87DenormalMask = 0x0002;
  unsigned SseDenormal = 0;
  unsigned short X87Denormal = 0;
#endif
};

#ifdef KV_X86_FPU
unsigned short GetX87Control() {
  unsigned short cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void SetX87Control(unsigned short cw) {
  asm volatile("fldcw %0" : : "m"(cw));
}
#endif

// Saves what it changes, then masks everything. The FE_* traps are disabled and the denormal mask
// bits are set, since a set mask bit suppresses that exception.
TFpuState MaskAllFpuExceptions() {
  TFpuState saved;
  saved.Enabled = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
#ifdef KV_X86_FPU
  const unsigned csr = _mm_getcsr();
  saved.SseDenormal = csr & TFpuState::kSseDenormalMask;
  _mm_setcsr(csr | TFpuState::kSseDenormalMask);
  const unsigned short cw = GetX87Control();
  saved.X87Denormal = cw & TFpuState::kX87DenormalMask;
  SetX87Control(static_cast<unsigned short>(cw | TFpuState::kX87DenormalMask));
#endif
  return saved;
}

void RestoreFpuExceptions(const TFpuState& saved) {
#ifdef KV_X86_FPU
  // Clears the denormal bit and puts the saved one back. Any other control bits changed since
  // patching stay as they are.
  _mm_setcsr((_mm_getcsr() & ~TFpuState::kSseDenormalMask) | saved.SseDenormal);
  SetX87Control(
      static_cast<unsigned short>((GetX87Control() & ~TFpuState::kX87DenormalMask) | saved.X87Denormal));
#endif
  fedisableexcept(FE_ALL_EXCEPT);  // whatever was unmasked since goes back to the saved state too
  if (saved.Enabled != 0) {
    // A flag raised while masked must not trap the moment its exception is enabled again.
    feclearexcept(saved.Enabled);
    feenableexcept(saved.Enabled);
  }
}

// Guards gPatched and gSink. A std::mutex is not recursive, so nothing may call back into these
// functions while it is held.
std::mutex gLock;
std::optional<TFpuState> gPatched;  // set while the handler is installed
TEHandler::TMessageSink gSink;

void DefaultSink(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Example: "/src/utils/kv_log.cpp" gives "KV_LOG". The name is cut at its first dot, and an empty
// path gives an empty unit.
std::string UnitOf(const std::string& file) {
  std::string_view name(file);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string unit(name);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return unit;
}

// Matches whole entries only, so "KV_LOG" never matches inside "KV_EHANDLER_HOOK". An empty unit
// counts as hidden.
bool IsHiddenUnit(const std::string& unit) {
  if (unit.empty()) return true;
  std::string_view list(TEHandler::kHiddenUnits);
  while (!list.empty()) {
    const auto end = list.find("; ");
    if (list.substr(0, end) == unit) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 2);
  }
  return false;
}

// Address, File and Unit are filled for every frame. Function and Line are looked up only for
// frames FilterTrace will keep.
std::vector<TTraceFrame> ResolveFrames(const std::vector<boost::stacktrace::frame>& raw) {
  std::vector<TTraceFrame> frames;
  frames.reserve(raw.size());
  for (const auto& f : raw) {
    TTraceFrame t;
    t.Address = reinterpret_cast<std::uintptr_t>(f.address());
    t.File = f.source_file();
    t.Unit = UnitOf(t.File);
    if (!t.Unit.empty() && !IsHiddenUnit(t.Unit)) {  // the rest is dropped anyway: skip its lookups
      t.Function = f.name();
      t.Line = static_cast<unsigned>(f.source_line());
    }
    frames.push_back(std::move(t));
  }
  return frames;
}

std::string FormatFrame(const TTraceFrame& f) {
  const auto slash = f.File.find_last_of('/');
  const std::string base = slash == std::string::npos ? f.File : f.File.substr(slash + 1);
  return Format("[0x%016llX] %s: %s, line %u", static_cast<unsigned long long>(f.Address), base.c_str(),
                f.Function.empty() ? "?" : f.Function.c_str(), f.Line);
}

}  // namespace

// Only the first call saves the mask. Later calls keep that saved state until UnpatchApplication.
void TEHandler::PatchApplication() {
  std::lock_guard lock(gLock);
  if (!gPatched) gPatched = MaskAllFpuExceptions();
}

void TEHandler::UnpatchApplication() {
  std::lock_guard lock(gLock);
  if (!gPatched) return;
  RestoreFpuExceptions(*gPatched);
  gPatched.reset();
}

bool TEHandler::IsPatched() {
  std::lock_guard lock(gLock);
  return gPatched.has_value();
}

void TEHandler::SetMessageSink(TMessageSink sink) {
  std::lock_guard lock(gLock);
  gSink = std::move(sink);
}

void TEHandler::OnAppException(const std::exception& e) noexcept {
  if (dynamic_cast<const EAbort*>(&e)) return;
  try {
    // A failure to log is only traced. The user still gets the message, and Perform logs e once
    // more on its own.
    LogException("Application handled action", e, TLogCategory::CORE);
  } catch (const std::exception& inner) {
    dbg_exception(inner, "TEHandler.OnAppException");
  }
  Perform(e, {});
}

void TEHandler::Perform(const std::exception& e, const std::string& userText) noexcept {
  try {
    LogException("", e, TLogCategory::CORE);
    const std::string text =
        userText.empty() ? std::string(e.what()) : userText + kTechnicalInfo + e.what();
    // The sink is copied under the lock and called outside it, so a sink that calls
    // SetMessageSink, or runs long, does not wait on gLock.
    TMessageSink sink;
    {
      std::lock_guard lock(gLock);
      sink = gSink;
    }
    if (sink)
      sink(text);
    else
      DefaultSink(text);
  } catch (const std::exception& inner) {
    dbg_exception(inner, "TEHandler.Perform");
  } catch (...) {
    dbg("TEHandler.Perform - unknown exception");
  }
}

std::string TEHandler::ExceptionClassName(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const EKvException*>(&e)) return ours->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::vector<TTraceFrame> TEHandler::FilterTrace(std::vector<TTraceFrame> frames) {
  std::erase_if(frames, [](const TTraceFrame& f) { return IsHiddenUnit(f.Unit); });
  // Walks backwards so that erasing keeps lower indices valid and each run keeps its first frame.
  // Because i stops at 2, frames 0 and 1 are never erased: addresses A, A, B, B, B become A, A, B.
  for (std::size_t i = frames.size(); i-- > 2;)
    if (frames[i].Address == frames[i - 1].Address)
      frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(i));
  return frames;
}

std::string TEHandler::BuildExceptionInfo(const std::exception& e) {
  std::string info = Format("%s;\r\nКласс ошибки: [%s];", e.what(), ExceptionClassName(e).c_str());
  if (const auto* io = dynamic_cast<const EInOutError*>(&e))
    info += Format("\r\nКод ошибки [0x%X];", static_cast<unsigned>(io->ErrorCode()));
  info += "\r\nStack trace:\r\n";

  std::vector<boost::stacktrace::frame> raw;
  // The hook records the address passed to __cxa_throw, which is that of the most-derived object.
  // dynamic_cast to const void* and typeid(e) recover that address and the dynamic type from a
  // reference to any base.
  if (!FindThrowTrace(dynamic_cast<const void*>(&e), typeid(e), raw))
    raw = boost::stacktrace::stacktrace().as_vector();  // not thrown on this thread: where it is handled
  const std::vector<TTraceFrame> frames = FilterTrace(ResolveFrames(raw));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) info += "\r\n";
    info += FormatFrame(frames[i]);
  }
  return info;
}

}  // namespace kv
