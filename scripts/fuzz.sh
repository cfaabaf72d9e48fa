#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one, all targets side by side.
#   fuzz.sh smoke          a bounded number of executions per target (part of the test command)
#   fuzz.sh long [SECS]    a longer run per target (default 600 s), corpus kept in build/fuzz/corpus
# Inputs that crash a target are written to build/fuzz/artifacts/<name>/; copy each one into
# fuzz/regressions/<name>/ once it is mended, so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
seconds=${2:-600}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob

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
    "$target" -timeout=10 -rss_limit_mb=4096 "$crash" >/dev/null 2>&1 || {
      echo "regression input fails: $crash"
      status=1
    }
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
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work.log"
  fi
  return $status
}

pids=()
for target in build/fuzz/fuzz/*_fuzz; do
  run_target "$target" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
