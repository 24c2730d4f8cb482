#!/usr/bin/env bash
# Builds everything, starts the test marketplace server on a free loopback
# port and runs the client against it with its own data folder and settings.
# The server stops once no client of the run folder runs: the client restarts
# itself as a new process after a compaction or a restore. Extra arguments go
# to the client. KORVANT_RUN_BIN: run the programs of that folder as they are,
# without the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${KORVANT_RUN_BIN:-}"
if [ -z "$bin" ]; then
  bash scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)"
  bin=./build/bin
fi

run="${KORVANT_RUN_DIR:-$PWD/build/run}"
mkdir -p "$run/data" "$run/config"
chmod 700 "$run" "$run/data" "$run/config"

# The server remembers what it sent this folder's member; a new folder starts afresh.
[ -f "$run/data/kvc.mdb" ] || rm -f "$run/server.state"
server_out="$run/server.out"
"$bin/korvant-testserver" --state "$run/server.state" >"$server_out" 2>"$run/server.log" &
server=$!
stop_server() { kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; }
trap stop_server EXIT

url=""
for _ in $(seq 1 100); do
  url="$(sed -n 's/^URL //p' "$server_out")"
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$run/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the test server did not start" >&2; exit 1; }
echo "test marketplace server: $url"

# Settings of this run stay in the run folder, away from the member's own.
# A new run folder starts with the server's sample member, logged in automatically.
if [ ! -f "$run/data/kvc.mdb" ]; then
  XDG_CONFIG_HOME="$run/config" "$bin/korvant-seedrun" "$run/data"
fi
# The clients of this run folder: the one started here, or the new process
# it started as its restart (the same program and arguments).
program="$(realpath "$bin/korvant")"
clients_running() {
  local cmdline first
  for cmdline in $(grep -lzxF -- "$run/data" /proc/[0-9]*/cmdline 2>/dev/null); do
    # The program's path comes first, or after its interpreter's (a script).
    for first in $(tr '\0' '\n' <"$cmdline" 2>/dev/null | head -n 2); do
      if [ "$(realpath -q -- "$first")" = "$program" ]; then
        return 0
      fi
    done
  done
  return 1
}
# A restart's new process is out of sight for moments (inside its exec, or in a
# launcher that execs it), so the clients are gone only once none was seen
# for two seconds, however short a moment one looked.
clients_gone() {
  local _
  for _ in $(seq 1 20); do
    clients_running && return 1
    sleep 0.1
  done
  return 0
}
status=0
XDG_CONFIG_HOME="$run/config" "$program" -dbpath "$run/data" -url "$url" -level 5 "$@" || status=$?
echo "client ended ($status); its log: $run/data/kvc.log"
# A restart's new process goes on against the same server.
if ! clients_gone; then
  echo "the client restarted itself: the server stays while it runs"
  until clients_gone; do
    sleep 0.5
  done
fi
exit "$status"
