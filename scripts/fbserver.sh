#!/usr/bin/env bash
# A private Firebird server for the tests, started without systemd:
#   scripts/fbserver.sh start ROOT PORT   prepares ROOT (configuration, security database with the
#                                         SYSDBA password of $KALVO_FB_PASSWORD, default quilbrown,
#                                         and ROOT/data for databases) and starts fbguard on PORT
#   scripts/fbserver.sh stop ROOT         stops it and waits until it is gone
#   scripts/fbserver.sh restart ROOT PORT starts it again on a prepared ROOT, keeping its databases
# Run as root, the server runs as user firebird (as an installed one would) and ROOT belongs to it.
set -euo pipefail

cmd=${1:?start or stop}
root=${2:?server root folder}
lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$lib" ] || lib=$(dirname "$(dpkg -L firebird3.0-server-core | grep '/plugins/libEngine12.so$')")/..

stop_server() {
  local pidfile=$root/fbguard.pid
  [ -f "$pidfile" ] || return 0
  local pid guard
  pid=$(cat "$pidfile")  # the server's pid; its parent is fbguard
  guard=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ' || true)
  [ "$(ps -o comm= -p "$guard" 2>/dev/null)" = fbguard ] || guard=
  # fbguard stops its server on SIGTERM; anything that outlives that is killed
  [ -n "$guard" ] && kill "$guard" 2>/dev/null || kill "$pid" 2>/dev/null || true
  for p in $guard $pid; do
    for _ in $(seq 1 100); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$p" 2>/dev/null || true
  done
  rm -f "$pidfile"
}

launch() {
  local port=$1
  local run=()
  if [ "$(id -u)" = 0 ]; then
    chown -R firebird:firebird "$root"
    run=(runuser -u firebird --)
  fi
  "${run[@]}" env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" \
    /usr/sbin/fbguard -pidfile "$root/fbguard.pid" -daemon
  for _ in $(seq 1 150); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "Firebird server on port $port, root $root"
      return 0
    fi
    sleep 0.1
  done
  echo "Firebird server did not start on port $port" >&2
  return 1
}

case "$cmd" in
  restart)
    port=${3:?port}
    stop_server
    launch "$port"
    ;;
  start)
    port=${3:?port}
    stop_server
    rm -rf "$root"
    mkdir -p "$root/lock" "$root/data"
    for f in firebird.msg plugins UDF lib; do
      [ -e "$lib/$f" ] && ln -s "$(readlink -f "$lib/$f")" "$root/$f"
    done
    # The character sets: the module and its configuration must be real files of this root
    # (through symbolic links the engine loads the module but installs no character set).
    mkdir -p "$root/intl"
    cp "$(readlink -f "$lib/intl/libfbintl.so")" "$(readlink -f "$lib/intl/fbintl.conf")" "$root/intl/"
    cp /etc/firebird/3.0/plugins.conf "$root/" 2>/dev/null || true
    cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
UdfAccess = None
ServerMode = Super
CONF
    cat >"$root/databases.conf" <<CONF
security.db = $root/security3.fdb
{
	RemoteAccess = false
}
CONF
    cp /var/lib/firebird/3.0/system/security3.fdb "$root/security3.fdb"
    chmod 600 "$root/security3.fdb"
    echo "create or alter user SYSDBA password '${KALVO_FB_PASSWORD:-quilbrown}' using plugin Srp; commit;" |
      FIREBIRD=$root FIREBIRD_LOCK=$root/lock isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
    launch "$port"
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: $0 start ROOT PORT | restart ROOT PORT | stop ROOT" >&2
    exit 2
    ;;
esac
