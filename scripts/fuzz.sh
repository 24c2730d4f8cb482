#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan, build-fuzz/)
# and runs each for the given seconds (default 30): first every saved case of
# fuzz/corpus/<target>/ once, then new inputs. Fails on any finding; a finding
# is written to build-fuzz/findings/. Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

# KORVANT_FUZZ_NO_BUILD=1: the targets in build-fuzz/fuzz/ as they are (the
# rule's own test runs stub targets so).
if [ "${KORVANT_FUZZ_NO_BUILD:-}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANT_FUZZ=ON \
    -DKORVANT_WERROR=$werror >/dev/null
  cmake --build build-fuzz -j "$(nproc)"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp | sed 's/^fuzz_//')"); done
fi

# Seeds beyond the saved cases: the fixtures of the tests.
seeds_for() {
  case "$1" in
    xml) echo tests/fixtures/net tests/fixtures/db tools/samples ;;
    poll) echo tools/samples ;;
    import) echo tests/fixtures/import tests/fixtures/import/cap ;;
  esac
}

# The runs of a target that reached their end, by libFuzzer's last line.
ended_runs() {
  grep -Ec '^Done [0-9]+ runs in [0-9]+ second' "build-fuzz/findings/$1.log" || true
}

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
mkdir -p build-fuzz/findings
status=0
for t in "${targets[@]}"; do
  exe=build-fuzz/fuzz/fuzz_$t
  work=build-fuzz/corpus/$t
  mkdir -p "$work" "fuzz/corpus/$t"
  echo "== fuzz $t (${seconds}s) =="
  # shellcheck disable=SC2046
  # 0 seconds: only the saved cases and the seeds, the same every run.
  # Each run must also reach libFuzzer's closing "Done N runs" line: one
  # cut short with status 0 found nothing only because it never looked.
  if ! "$exe" -runs=0 "fuzz/corpus/$t" $(seeds_for "$t") >"build-fuzz/findings/$t.log" 2>&1 ||
     [ "$(ended_runs "$t")" -lt 1 ] ||
     { [ "$seconds" -gt 0 ] && { ! "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
         -artifact_prefix="build-fuzz/findings/$t-" "$work" "fuzz/corpus/$t" $(seeds_for "$t") \
         >>"build-fuzz/findings/$t.log" 2>&1 || [ "$(ended_runs "$t")" -lt 2 ]; }; }; then
    echo "fuzz $t: FINDING or a run cut short (see build-fuzz/findings/$t.log)"
    grep -E "property does not hold|ERROR|runtime error|Test unit written" -A3 "build-fuzz/findings/$t.log" | head -20 || true
    status=1
  else
    grep -E "^stat::number_of_executed_units" "build-fuzz/findings/$t.log" | tail -1 || true
  fi
done
exit $status
