#!/usr/bin/env bash
# build.sh FOLDER [cmake options...]: configures (once) and builds the project into FOLDER.
# BUILD_TARGET=name builds only that target (and what it needs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
