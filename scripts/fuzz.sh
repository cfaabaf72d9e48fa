#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one, all targets side by side.
#   fuzz.sh smoke          a bounded number of executions per target (part of the test command),
#                          from fuzz/corpus and the made seeds alone, its new inputs dropped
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

# The large seeds, made again for every run (fuzz/make_seeds.sh says what they are).
fuzz/make_seeds.sh build/fuzz/seeds

# max_len BASE: the longest input of target BASE, long enough to reach the limits that matter for
# it and no longer (the data files' and tables' 16 MiB would only slow every target):
#   import, session, batch  32 KiB: a data file of 1004 points (the most a fit takes) and of
#                           1005, with an SD column or two X columns, at up to 32 bytes a line;
#                           for batch also tables of 1005 rows and of 200 groups
#   table                   64 KiB: curves of 1004 and 1005 rows of five columns, two such
#                           curves, 2000 groups of a row each, headers of over 100 names
#   equation                1100: the counts byte and a text past the parser's 1024 characters,
#                           and so past the model function's 512 and the 128 tokens
#   keyboard                4 KiB: answers past the 80-character answer and the 200-character
#                           file name, in several rounds of the dialogue
#   free_read, col_count    4 KiB: their texts are lines, start-value lines (160 columns
#                           counted) and number texts (48 characters); this is several records
max_len() {
  case $1 in
    import | session | batch) echo 32768 ;;
    table) echo 65536 ;;
    equation) echo 1100 ;;
    *) echo 4096 ;;
  esac
}

# sanitizer_report LOG: true when the log holds a report of any sanitizer.
sanitizer_report() {
  grep -qE 'runtime error:|ERROR: (Address|Leak|Memory|Thread|UndefinedBehavior)Sanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$1"
}

# run_target TARGET: replays the regressions, then fuzzes; the exit status says whether all passed.
run_target() {
  local target=$1 name base work artifacts status=0
  name=$(basename "$target")
  base=${name%_fuzz}
  # A smoke run starts afresh each time: a corpus grown by earlier runs, of large inputs that
  # each take a fit, would make its first pass alone outlast the run.
  if [ "$mode" = long ]; then
    work=build/fuzz/corpus/$name
  else
    work=build/fuzz/smoke/$name
    rm -rf "$work"
  fi
  artifacts=build/fuzz/artifacts/$base/
  mkdir -p "$work" "$artifacts"
  local inputs=("$work") longest
  longest=$(max_len "$base")
  [ -d "fuzz/corpus/$base" ] && inputs+=("fuzz/corpus/$base")
  [ -d "build/fuzz/seeds/$base" ] && inputs+=("build/fuzz/seeds/$base")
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
    "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len="$longest" \
      -artifact_prefix="$artifacts" "${inputs[@]}" >"$work.log" 2>&1 || status=1
    echo "fuzz long: $name $(grep -E '^Done' "$work.log" || echo failed)"
  else
    "$target" -runs=100000 -max_total_time=15 -timeout=10 -max_len="$longest" \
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
