// Every throw of the program passes through __cxa_throw. Defining it here (the program's own
// definition takes precedence over the C++ runtime's) lets the stack be captured at the throw site,
// before unwinding destroys it; the call then goes on to the next definition, which is the runtime's,
// or, in AddressSanitizer builds, the sanitizer's interceptor, which calls the runtime's in turn.
//
// Each thread remembers its last few throws by object address and type, so a report built on the
// catching thread finds the trace while the exception object lives. Rethrowing keeps the first
// capture (a rethrow does not pass through __cxa_throw).
#include "kv_ehandler_hook.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kv {
namespace {

constexpr std::size_t kRemembered = 8;
constexpr std::size_t kMaxDepth = 128;

struct TThrowRecord {
  const void* Object = nullptr;
  const std::type_info* Type = nullptr;
  std::vector<boost::stacktrace::frame> Frames;
};

struct TThrowRing {
  std::array<TThrowRecord, kRemembered> Items;
  std::size_t Next = 0;
};

// The ring is freed when its thread ends; a throw from a later thread-exit destructor is then
// simply not recorded.
thread_local TThrowRing* tRing = nullptr;
thread_local bool tRingGone = false;
thread_local bool tInHook = false;

struct TRingOwner {
  ~TRingOwner() {
    delete tRing;
    tRing = nullptr;
    tRingGone = true;
  }
};
thread_local TRingOwner tRingOwner;

TThrowRing* Ring() {
  if (!tRing && !tRingGone) {
    tRing = new TThrowRing;
    (void)&tRingOwner;  // the first use registers its destructor for this thread
  }
  return tRing;
}

void RememberThrow(const void* object, const std::type_info* type) noexcept {
  if (tInHook) return;  // a throw inside the capture itself
  tInHook = true;
  try {
    if (TThrowRing* ring = Ring()) {
      TThrowRecord& rec = ring->Items[ring->Next];
      rec.Object = nullptr;
      rec.Frames = boost::stacktrace::stacktrace(0, kMaxDepth).as_vector();
      rec.Object = object;
      rec.Type = type;
      ring->Next = (ring->Next + 1) % kRemembered;
    }
  } catch (...) {
    // No trace for this throw; the report falls back to the catching stack.
  }
  tInHook = false;
}

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

TCxaThrow NextCxaThrow() {
  static const TCxaThrow next = [] {
    void* sym = dlsym(RTLD_NEXT, "__cxa_throw");
    TCxaThrow fn = nullptr;
    static_assert(sizeof fn == sizeof sym);
    std::memcpy(&fn, &sym, sizeof fn);
    return fn;
  }();
  return next;
}

}  // namespace

bool FindThrowTrace(const void* object, const std::type_info& type,
                    std::vector<boost::stacktrace::frame>& frames) {
  const TThrowRing* ring = tRing;
  if (!ring || !object) return false;
  for (std::size_t i = 1; i <= kRemembered; ++i) {
    const TThrowRecord& rec = ring->Items[(ring->Next + kRemembered - i) % kRemembered];
    if (rec.Object == object && rec.Type && *rec.Type == type) {
      frames = rec.Frames;
      return true;
    }
  }
  return false;
}

}  // namespace kv

namespace __cxxabiv1 {

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  kv::RememberThrow(object, type);
  const kv::TCxaThrow next = kv::NextCxaThrow();
  if (!next) {
    std::fputs("kalvo: the C++ runtime's __cxa_throw was not found\n", stderr);
    std::abort();
  }
  next(object, type, destructor);
  std::abort();  // not reached: throwing never returns
}

}  // namespace __cxxabiv1
