#!/usr/bin/env bash
# runrestart.sh RUN_SH: scripts/run.sh keeps its test marketplace while any
# client of its run folder runs. Stub programs stand in for the built ones:
# the client restarts itself as a detached new process with its arguments
# (as after a compaction or a restore) and ends; the new process looks for
# the server a while later. The new process is first out of sight for a
# while (a launcher of another name that execs it), as a real one is for
# moments inside its exec: each case its own length of that gap.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 RUN_SH" >&2; exit 2; }
roots=()
trap 'rm -rf "${roots[@]}"' EXIT

one_case() {
  local gap=$1 root status result server
  root=$(mktemp -d)
  roots+=("$root")
  mkdir -p "$root/scripts" "$root/bin" "$root/state"
  cp "$RUN_SH" "$root/scripts/run.sh"
  export KORVANT_STUB_STATE=$root/state KORVANT_STUB_GAP=$gap

  cat >"$root/bin/korvant-testserver" <<'STUB'
#!/usr/bin/env bash
echo $$ >"$KORVANT_STUB_STATE/server.pid"
echo "URL http://127.0.0.1:1/kvp"
exec sleep 60
STUB
  cat >"$root/bin/korvant-seedrun" <<'STUB'
#!/usr/bin/env bash
touch "$1/kvc.mdb"
STUB
  cat >"$root/bin/korvant" <<'STUB'
#!/usr/bin/env bash
state=$KORVANT_STUB_STATE
if [ ! -e "$state/restarted" ]; then
  touch "$state/restarted"
  if [ "$KORVANT_STUB_GAP" = 0 ]; then
    setsid "$0" "$@" </dev/null >/dev/null 2>&1 &
  else
    setsid sh -c 'sleep "$0"; exec "$@"' "$KORVANT_STUB_GAP" "$0" "$@" </dev/null >/dev/null 2>&1 &
  fi
  exit 0
fi
sleep 2
if kill -0 "$(cat "$state/server.pid")" 2>/dev/null; then echo up; else echo down; fi >"$state/result"
STUB
  chmod +x "$root/bin/"*

  KORVANT_RUN_BIN="$root/bin" KORVANT_RUN_DIR="$root/run" timeout 60 bash "$root/scripts/run.sh" >"$root/out.txt" 2>&1
  status=$?
  sed "s/^/[gap $gap s] /" "$root/out.txt"
  # The restarted client's look, however soon run.sh ended.
  for _ in $(seq 100); do
    [ -s "$root/state/result" ] && break
    sleep 0.1
  done
  result=$(cat "$root/state/result" 2>/dev/null || echo "never looked")
  server=$(cat "$root/state/server.pid" 2>/dev/null || echo 0)
  if [ "$status" -ne 0 ]; then
    echo "runrestart: gap $gap s: run.sh ended with $status" >&2
    return 1
  fi
  if [ "$result" != up ]; then
    echo "runrestart: gap $gap s: the restarted client found the server $result" >&2
    return 1
  fi
  if kill -0 "$server" 2>/dev/null; then
    echo "runrestart: gap $gap s: the server still runs after the last client" >&2
    return 1
  fi
  echo "runrestart: gap $gap s: served"
}

RUN_SH=$1
failed=0
for gap in 0 0.05 0.4 1.2; do
  one_case "$gap" || failed=1
done
[ "$failed" -eq 0 ] || exit 1
echo "runrestart: the server served the restarted client and ended after it"
