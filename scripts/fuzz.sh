#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one, all targets side by side.
#   fuzz.sh smoke          a bounded number of executions per target (part of the test command)
#   fuzz.sh long [SECS]    a longer run per target (default 600 s), corpus kept in build/fuzz/corpus
# Inputs that crash a target are written to build/fuzz/artifacts/<name>/; copy each one into
# fuzz/regressions/<name>/ once it is mended, so that every later run replays it. A run fails on
# any sanitizer report, also one the target survived. FUZZ_JOBS limits how many targets run at
# once (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
seconds=${2:-600}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

# sanitizer_report LOG: true when the log holds a report of any sanitizer.
sanitizer_report() {
  grep -qE 'runtime error:|ERROR: (Address|Leak|Memory|Thread|UndefinedBehavior)Sanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$1"
}

# run_target TARGET: replays the regressions, then fuzzes; the exit status says whether all passed.
run_target() {
  local target=$1 name base work artifacts status=0
  name=$(basename "$target")
  base=${name%_fuzz}
  work=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$base/
  mkdir -p "$work" "$artifacts"
  local inputs=("$work")
  [ -d "fuzz/corpus/$base" ] && inputs+=("fuzz/corpus/$base")
  # Inputs that once crashed a target are replayed first, every run.
  for crash in fuzz/regressions/"$base"/*; do
    if ! "$target" -timeout=10 -rss_limit_mb=4096 "$crash" >"$work.replay.log" 2>&1 ||
      sanitizer_report "$work.replay.log"; then
      echo "regression input fails: $crash"
      tail -n 20 "$work.replay.log"
      status=1
    fi
  done
  if [ "$mode" = long ]; then
    "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$artifacts" "${inputs[@]}" >"$work.log" 2>&1 || status=1
    echo "fuzz long: $name $(grep -E '^Done' "$work.log" || echo failed)"
  else
    "$target" -runs=100000 -max_total_time=15 -timeout=10 -max_len=4096 \
      -artifact_prefix="$artifacts" "${inputs[@]}" >"$work.log" 2>&1 || status=1
    echo "fuzz smoke: $name $(grep -E '^Done' "$work.log" || echo failed)"
  fi
  if sanitizer_report "$work.log"; then
    echo "fuzz: $name: sanitizer report"
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work.log"
  fi
  return $status
}

targets=(build/fuzz/fuzz/*_fuzz)
parallel=${FUZZ_JOBS:-${#targets[@]}}
status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
