/*
 * Routes debug traces to a sink chosen at run time: an installed sink if there is one, else stderr
 * when KALVO_DBG is "1", else nowhere. The installed sink lives in one atomic pointer, so any
 * thread may trace or replace it. Every sink call is wrapped so that its exceptions are swallowed.
 */
#include "kv_dbg_utils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

std::atomic<TDbgSink> gSink{nullptr};

void StderrSink(const std::string& line) {
  std::fprintf(stderr, "[kalvo dbg] %s\n", line.c_str());
}

TDbgSink CurrentSink() noexcept {
  if (TDbgSink sink = gSink.load(std::memory_order_acquire)) return sink;
  // Read once, on the first trace made without an installed sink. Later changes to KALVO_DBG are
  // not seen.
  static const bool toStderr = [] {
    const char* v = std::getenv("KALVO_DBG");  // NOLINT(concurrency-mt-unsafe): read once
    return v && std::strcmp(v, "1") == 0;
  }();
  return toStderr ? &StderrSink : nullptr;
}

void Emit(TDbgSink sink, const std::string& line) noexcept {
  try {
    sink(line);
  } catch (...) {
    // A trace must never disturb the traced code.
  }
}

}  // namespace

void SetDbgSink(TDbgSink sink) noexcept {
  // Pairs with the acquire load in CurrentSink, so a thread that sees the new sink also sees what
  // was written before storing it.
  gSink.store(sink, std::memory_order_release);
}

bool DbgEnabled() noexcept {
  return CurrentSink() != nullptr;
}

void dbg(const std::string& text) noexcept {
  if (TDbgSink sink = CurrentSink()) Emit(sink, text);
}

void dbg_last_err(const std::string& text, int code) noexcept {
  TDbgSink sink = CurrentSink();
  if (!sink) return;
  // Building the text may allocate and throw, so that step also sits inside the try.
  try {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    Emit(sink, text + " - error " + std::to_string(code) + " (" + msg + ")");
  } catch (...) {
  }
}

void dbg_exception(const std::exception& e, const std::string& text) noexcept {
  TDbgSink sink = CurrentSink();
  if (!sink) return;
  try {
    Emit(sink, text + " - exception: " + e.what());
  } catch (...) {
  }
}

}  // namespace kv
