#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), starting from its seed
# corpus in tests/fuzz/corpus/<target>/. New inputs that reach more code go to
# build/fuzz/corpus/<target>/, so the repository's corpus changes only when someone copies
# them over; inputs that crash, leak or hang (over 1 s) go to build/fuzz/crashes/<target>/.
# Prints per target: executions, coverage (libFuzzer's cov and ft) and crashes. Exits non-zero
# when any target found one.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# FUZZ_RUNS=N also ends a target after N executions, whichever comes first; a campaign before a
# release is `FUZZ_RUNS=10000000 bash scripts/fuzz.sh 3600`.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SECONDS_EACH=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
case "$SECONDS_EACH" in ''|*[!0-9]*) echo "usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;; esac
RUNS=${FUZZ_RUNS:--1}
case "$RUNS" in -1) ;; ''|*[!0-9]*) echo "FUZZ_RUNS must be a number of executions" >&2; exit 2 ;; esac

bash scripts/install-deps.sh >/dev/null || { echo "dependency installation failed" >&2; exit 1; }
BUILD="$ROOT/build/fuzz"
mkdir -p "$BUILD"
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >"$BUILD/fuzz-build.log" 2>&1; then
  tail -n 40 "$BUILD/fuzz-build.log" >&2
  echo "FAILED: fuzz build" >&2
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The targets that write files do so in a scratch folder under TMPDIR; on a memory file system
# the flush of every replacement costs nothing, and these targets run many times faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Leaks count as findings; a target that stops on a broken property aborts, which libFuzzer
# records like any other crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A run that stops on a timeout is run again on that input alone: libFuzzer's alarm counts
# wall-clock time, so a busy machine can stall a process past it, and only an input that takes
# over a second of processor time on its own is a hang. A target whose timeouts keep not
# repeating goes on from its corpus, within its time and executions, a number of times at most.
MAX_STALLS=20

# Whether `input` makes `binary` spend over a second of processor time (its start-up included),
# run past a minute of wall-clock time however busy the machine is, or fail.
hangs_again() {
  local binary=$1 input=$2 spent
  spent=$( { TIMEFORMAT='%3U %3S'; time timeout 60 "$binary" -timeout=0 -rss_limit_mb=2048 "$input" >/dev/null 2>&1; } 2>&1 )
  local code=$?
  [ "$code" -ne 0 ] && return 0  # past the minute, or it crashed instead: a finding either way
  awk -v t="$spent" 'BEGIN { split(t, p, " "); exit !(p[1] + p[2] > 1.0) }'
}

status=0
printf '%-22s %14s %8s %8s %8s %8s\n' target executions seconds cov ft crashes
for target in "${targets[@]}"; do
  binary="$BUILD/bin/${target}_fuzzer"
  if [ ! -x "$binary" ]; then echo "no fuzz target $target" >&2; status=1; continue; fi
  corpus="$BUILD/corpus/$target"
  crashes="$BUILD/crashes/$target"
  log="$BUILD/logs/$target.log"
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  : >"$log"
  started=$(date +%s)
  executions=0
  stalls=0
  code=0
  while :; do
    left=$(( SECONDS_EACH - ($(date +%s) - started) ))
    runs_left=$RUNS
    [ "$RUNS" -ge 0 ] && runs_left=$(( RUNS - executions ))
    if [ "$left" -le 0 ] || [ "$runs_left" -eq 0 ]; then break; fi
    segment="$log.segment"
    "$binary" -max_total_time="$left" -runs="$runs_left" -timeout=1 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$target" >"$segment" 2>&1
    code=$?
    cat "$segment" >>"$log"
    done_here=$(sed -n 's/^stat::number_of_executed_units: *//p' "$segment" | tail -n 1)
    [ -z "$done_here" ] && done_here=$(grep -oE '^#[0-9]+' "$segment" | tail -n 1 | tr -d '#')
    executions=$(( executions + ${done_here:-0} ))
    rm -f "$segment"
    [ "$code" -eq 0 ] && break
    repeated=0
    for input in "$crashes"/*; do
      [ -e "$input" ] || continue
      case "$(basename "$input")" in
        timeout-*) if hangs_again "$binary" "$input"; then repeated=1; else rm -f "$input"; fi ;;
        *) repeated=1 ;;
      esac
    done
    if [ "$repeated" -ne 0 ] || [ "$stalls" -ge "$MAX_STALLS" ]; then break; fi
    stalls=$(( stalls + 1 ))
    code=0
  done
  took=$(( $(date +%s) - started ))
  stats=$(grep -E '^#[0-9]+' "$log" | grep -E ' cov: ' | tail -n 1)
  cov=$(echo "$stats" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$stats" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  found=$(find "$crashes" -type f | wc -l)
  printf '%-22s %14s %8s %8s %8s %8s\n' "$target" "$executions" "$took" "${cov:-?}" "${ft:-?}" "$found"
  [ "$stalls" -gt 0 ] && echo "    $stalls timeout(s) did not repeat on the input alone (a busy machine); the run went on"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m 3 -E 'ERROR: |property broken|runtime error|SUMMARY' "$log" | sed 's/^/    /'
  fi
done
exit $status
