#!/usr/bin/env bash
# fuzzrule.sh FUZZ_SH: the fuzz replays' pass rule (scripts/fuzz.sh) against
# stub targets that end each way: only a target whose every run reached
# libFuzzer's closing "Done N runs" line, with status 0, passes; one cut
# short with status 0 fails, and so does a finding.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FUZZ_SH" >&2; exit 2; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/build-fuzz/fuzz"
cp "$1" "$root/scripts/fuzz.sh"
failures=0

stub() { # name body
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$root/build-fuzz/fuzz/fuzz_$1"
  chmod +x "$root/build-fuzz/fuzz/fuzz_$1"
}
done_line='echo "Done 12 runs in 0 second(s)"'
stub finished "$done_line"
stub cutshort 'exit 0'
# The saved cases replayed to their end, the timed run cut short.
stub cutlater 'case " $* " in *" -runs=0 "*) '"$done_line"' ;; esac; exit 0'
stub finding 'echo "==1==ERROR: AddressSanitizer: heap-use-after-free"; exit 1'
stub findingdone "$done_line"'; echo "==1==ERROR: AddressSanitizer: heap-use-after-free"; exit 1'

while read -r target seconds want; do
  (cd "$root" && KORVANT_FUZZ_NO_BUILD=1 bash scripts/fuzz.sh "$seconds" "$target" >/dev/null 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "fuzzrule: $target ($seconds s): status $got, expected $want" >&2
    failures=$((failures + 1))
  else
    echo "fuzzrule: $target ($seconds s): status $got as expected"
  fi
done <<'CASES'
finished 0 0
finished 1 0
cutshort 0 1
cutshort 1 1
cutlater 0 0
cutlater 1 1
finding 0 1
findingdone 1 1
CASES

if [ "$failures" -ne 0 ]; then
  echo "fuzzrule: $failures case(s) not as expected" >&2
  exit 1
fi
echo "fuzzrule: every case as expected"
