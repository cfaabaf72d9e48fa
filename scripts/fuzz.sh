#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one.
#   fuzz.sh smoke          a bounded number of executions per target (part of the test command)
#   fuzz.sh long [SECS]    a longer run per target (default 600 s), corpus kept in build/fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
status=0
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/corpus/${name%_fuzz}
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  inputs=("$work")
  [ -d "$seeds" ] && inputs+=("$seeds")
  # Inputs that once crashed a target are replayed first, every run.
  for crash in fuzz/regressions/${name%_fuzz}/*; do
    "$target" "$crash" >/dev/null 2>&1 || { echo "regression input fails: $crash"; status=1; }
  done
  if [ "$mode" = long ]; then
    "$target" -max_total_time="${2:-600}" -timeout=10 "${inputs[@]}" || status=1
  else
    if ! "$target" -runs=200000 -max_total_time=20 -timeout=10 -max_len=4096 "${inputs[@]}" >"$work.log" 2>&1; then
      tail -n 40 "$work.log"
      status=1
    fi
    echo "fuzz smoke: $name $(grep -E '^Done' "$work.log" || echo failed)"
  fi
done
exit $status
