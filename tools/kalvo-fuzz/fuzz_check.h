#pragma once
// Shared by the libFuzzer targets: a broken promise of a reader (a round trip that does not give the
// same value back, a result out of its stated bounds) stops the run like a crash, with its reason.
#include <cstdio>
#include <cstdlib>

#define KALVO_FUZZ_CHECK(cond)                                                                   \
  do {                                                                                           \
    if (!(cond)) {                                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);              \
      std::abort();                                                                              \
    }                                                                                            \
  } while (0)
