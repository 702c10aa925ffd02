#!/usr/bin/env bash
# Installs what is missing, builds the workstation and starts it.
# Without a display (a bare server or a container) it starts under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
BUILD_TARGET="kalvo kalvo-db" "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
program="$root/build/bin/kalvo"
# The default database lives beside the program ("../db/kalvo.fdb" from its folder); on the first
# start it is created, as an installer would, so the workstation opens on a working database.
database="$root/build/db/kalvo.fdb"
if [ ! -e "$database" ]; then
  mkdir -p "$(dirname "$database")"
  "$root/build/bin/kalvo-db" create "$database"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi

# No display: a virtual X server of our own. A stop request (Ctrl+C, SIGTERM) goes to the program
# first, so that it closes in order, and the X server ends after it.
echo "No display found: starting under Xvfb."
display=:$((90 + RANDOM % 400))
# Its own session: Ctrl+C in the terminal reaches the whole process group, and the X server must
# outlive the program.
setsid Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" "$program" "$@" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' INT TERM
status=0
while kill -0 "$pid" 2>/dev/null; do wait "$pid" || status=$?; done
exit "$status"
