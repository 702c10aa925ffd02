#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then builds and runs them again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded parts under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the sanitizer runtimes of GCC 12 and clang 14 take a thread's dynamic
# TLS block (the database engine's, loaded at run time) for the header layout of glibc before 2.25
# when its address happens to end in 0x010, read a bogus range from the two words before it, and
# the leak checker's tracer then crashes scanning it at exit ("Tracer caught signal 11").
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
# Qt's own libraries are not built with the sanitizers; their one-time allocations are not ours.
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

run_ctest() {
  local dir="$1"; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@")
}

echo "== Release build and tests"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest "$root/build"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DKALVO_SANITIZE=address,undefined -DKALVO_BUILD_BENCHMARKS=OFF
run_ctest "$root/build-asan"

# The threaded parts are the layers without windows: that build leaves the Qt layers out.
echo "== ThreadSanitizer (threaded parts)"
"$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
  -DKALVO_SANITIZE=thread -DKALVO_BUILD_BENCHMARKS=OFF -DKALVO_BUILD_GUI=OFF
run_ctest "$root/build-tsan"

# The exchange package reader under libFuzzer (clang only), for a bounded time, starting from real
# packages that the release build's round-trip test exports.
echo "== Fuzzing the exchange package reader (60 s)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVO_SANITIZE=address,undefined -DKALVO_BUILD_FUZZERS=ON -DKALVO_BUILD_TESTS=OFF \
  -DKALVO_BUILD_GUI=OFF -DKALVO_BUILD_BENCHMARKS=OFF
ninja -C "$root/build-fuzz" -j "$jobs" kalvo-exchange-fuzz
corpus="$root/build-fuzz/exchange-corpus"
mkdir -p "$corpus"
KALVO_EXCHANGE_SEEDS="$corpus" "$root/build/bin/kalvo_exchange_tests" --gtest_filter='*TExchangeRoundTrip*' >/dev/null
"$root/build-fuzz/bin/kalvo-exchange-fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 "$corpus"

echo "All tests passed."
