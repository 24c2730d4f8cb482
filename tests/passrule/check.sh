#!/usr/bin/env bash
# check.sh RUN_TO_END QTEST_MARK JOURNEY_MARK CUTSHORT: the pass rule the tests are
# registered under, against test programs that end each way: only one that
# ran to its end passes; one cut short with status 0 fails; the program's
# last-resort exits give a failing status even without the rule. The marks
# are those of the QtTest programs and of the journey "seller_day".
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 RUN_TO_END QTEST_MARK JOURNEY_MARK CUTSHORT" >&2; exit 2; }
rule=$1 qtest=$2 journey=$3 program=$4
failures=0

expect() { # what want got
  if [ "$2" != "$3" ]; then
    echo "passrule: $1: status $3, expected $2" >&2
    failures=$((failures + 1))
  else
    echo "passrule: $1: status $3 as expected"
  fi
}

# case, the program's own status, the status under the rule.
while read -r how own ruled; do
  PASSRULE_CASE=$how "$program" >/dev/null 2>&1
  expect "$how (alone)" "$own" $?
  PASSRULE_CASE=$how bash "$rule" "$qtest" "$program" >/dev/null 2>&1
  expect "$how (under the rule)" "$ruled" $?
done <<'CASES'
none 0 0
exit0 0 1
fail 1 1
skip 77 77
hardexit 70 70
signalguard 70 70
signalheld 70 70
CASES

# The guard ends a held process at its time, and not before: the shutdown's
# own waits (4.5 s) and the windows' teardown come first. Timed around the
# whole program, whose start adds to it.
started=$(date +%s%N)
PASSRULE_CASE=signalheld "$program" >/dev/null 2>&1
status=$?
ms=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$status" -ne 70 ] || [ "$ms" -lt 7000 ] || [ "$ms" -gt 30000 ]; then
  echo "passrule: the signal's guard ended a held program with $status after $ms ms, expected 70 after 7.5 s" >&2
  failures=$((failures + 1))
else
  echo "passrule: the signal's guard ended a held program after $ms ms"
fi

# Outputs that end with 0: only a run's own end mark passes.
while read -r ruled kind text; do
  if [ "$kind" = qtest ]; then mark=$qtest; else mark=$journey; fi
  bash "$rule" "$mark" printf '%s\n' "$text" >/dev/null 2>&1
  expect "'$text'" "$ruled" $?
done <<'CASES'
0 qtest Totals: 3 passed, 0 failed, 0 skipped, 0 blacklisted, 5ms
1 qtest Totals: 2 passed, 1 failed, 0 skipped, 0 blacklisted, 5ms
1 qtest PASS   : CutShort::first()
0 journey journey seller_day: passed in 80.1 s, screenshots in /tmp/x
1 journey journey seller_day: FAILED in 80.1 s, screenshots in /tmp/x
1 journey journey seller_day waits for its form
CASES

if [ "$failures" -ne 0 ]; then
  echo "passrule: $failures case(s) not as expected" >&2
  exit 1
fi
echo "passrule: every case as expected"
