#!/usr/bin/env bash
# run-to-end.sh MARK COMMAND [ARG...]: runs a test and passes only when it ran
# to its end: COMMAND ends with 0 and wrote a line matching MARK (an extended
# regular expression; QtTest's "Totals: N passed, 0 failed, ...", a journey's
# "journey NAME: passed"). A test cut short with status 0 (an exit from deep
# inside, a watchdog's) is thus a failure. Any other status is passed on as
# it is (77 stays a skip). The program's last-resort exits end with a
# non-zero status under KORVANT_UNDER_TEST, set here for the command and
# everything it starts.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 MARK COMMAND [ARG...]" >&2; exit 2; }
mark=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export KORVANT_UNDER_TEST=1
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
if ! grep -Eq -- "$mark" "$out"; then
  echo "run-to-end: $1 ended with 0 but did not run to its end (no line matching '$mark'): failed" >&2
  exit 1
fi
exit 0
