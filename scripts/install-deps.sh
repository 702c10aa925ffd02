#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12. Idempotent: packages
# already present are not downloaded again, and the package lists are refreshed once per run
# only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # Qt's own dialogs and buttons in Russian (file choosers, "Да"/"Нет", editors' menus)
  qt6-translations-l10n
  libboost-dev libboost-stacktrace-dev
  zlib1g-dev libzip-dev libjpeg-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core python3
  # metric-compatible fonts for the ECG drawing and the reports (Arial, Courier with Cyrillic)
  fonts-liberation2
  libsodium-dev
  # ALSA: the sound signals of the live examination (heart-beat clicks, alarm, next stage)
  libasound2-dev
  # pdfinfo, pdftotext and pdftoppm for the checks of the printed reports
  poppler-utils
  # clang with its runtime (libFuzzer) for the fuzzing step of the test script
  clang libclang-rt-dev
  # Firebird: the client library and headers, the embedded engine for local databases, and the
  # server with its tools for remote connections and the tests that use one
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  # The server package would start a system-wide server; the tests start their own.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
