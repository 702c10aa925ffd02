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

# Every reader of outside or stored input under libFuzzer (clang only), each for a bounded time,
# starting from real files (an excerpt of tests/data, the packages that the release build's
# round-trip test exports) and from seeds that the program's own writers make. The corpora stay in
# build-fuzz/corpus and grow from run to run. KALVO_FUZZ_SECONDS sets the seconds per target.
fuzz_seconds="${KALVO_FUZZ_SECONDS:-25}"
fuzz_targets="exchange csv ini blob serial-ecg bic-v1 bic-v2 patterns"
echo "== Fuzzing the readers (${fuzz_seconds} s each)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVO_SANITIZE=address,undefined -DKALVO_BUILD_FUZZERS=ON -DKALVO_BUILD_TESTS=OFF \
  -DKALVO_BUILD_GUI=OFF -DKALVO_BUILD_BENCHMARKS=OFF
fuzz_bin() { if [ "$1" = exchange ]; then echo kalvo-exchange-fuzz; else echo "kalvo-fuzz-$1"; fi; }
fuzz_bins="kalvo-fuzz-seeds"
for t in $fuzz_targets; do fuzz_bins="$fuzz_bins $(fuzz_bin "$t")"; done
# shellcheck disable=SC2086  # a list of targets is split on purpose
ninja -C "$root/build-fuzz" -j "$jobs" $fuzz_bins
corpus="$root/build-fuzz/corpus"
mkdir -p "$corpus/exchange" "$corpus/csv" "$root/build-fuzz/artifacts"
KALVO_EXCHANGE_SEEDS="$corpus/exchange" "$root/build/bin/kalvo_exchange_tests" --gtest_filter='*TExchangeRoundTrip*' >/dev/null
head -n 40 "$root/tests/data/qtdb_sel100_7500.csv" > "$corpus/csv/qtdb_sel100_40.csv"
"$root/build-fuzz/bin/kalvo-fuzz-seeds" "$corpus"
for t in $fuzz_targets; do
  log="$root/build-fuzz/artifacts/$t.log"
  if ! "$root/build-fuzz/bin/$(fuzz_bin "$t")" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$t-" "$corpus/$t" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "Fuzzing $t found a fault: the input is in build-fuzz/artifacts, the whole run in $log"
    exit 1
  fi
  echo "-- $t: $(grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr -s ' \n' ' ')"
done

echo "All tests passed."
