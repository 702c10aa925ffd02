#pragma once
// Debug traces of the foundation's own machinery (the log's writer thread, low-level system calls).
// They write nothing unless routed: a process started with KALVO_DBG=1 in its environment sends them
// to stderr, and a debug build or a test may install its own sink. They never reach the file log,
// so the log can report its own troubles through them.
#include <exception>
#include <string>

namespace kv {

// Receives one finished trace line (no line end). Must be thread-safe: any thread may trace.
using TDbgSink = void (*)(const std::string& line);

// Routes the traces to sink; nullptr goes back to the default (stderr with KALVO_DBG=1, else nothing).
void SetDbgSink(TDbgSink sink) noexcept;

// True when traces go anywhere; callers may skip building expensive texts otherwise.
bool DbgEnabled() noexcept;

void dbg(const std::string& text) noexcept;
// text and a system error code with the system's text for it.
void dbg_last_err(const std::string& text, int code) noexcept;
// text and the exception's message.
void dbg_exception(const std::exception& e, const std::string& text) noexcept;

}  // namespace kv
