#!/usr/bin/env bash
# build.sh FOLDER [cmake options...]: configures (once) and builds the project into FOLDER.
# BUILD_TARGET="name ..." builds only those targets (and what they need).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
# shellcheck disable=SC2086  # a list of targets is split on purpose
cmake --build "$dir" ${BUILD_TARGET:+--target $BUILD_TARGET}
