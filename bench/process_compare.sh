#!/usr/bin/env bash
# Whole processes side by side with hyperfine: rivolantrex-batch against the GSL program
# (bench/gsl_fit.cpp) on each 1004-point benchmark file, and on COUNT twelve-point files
# (2000 by default) fitted by one process each way, the batch tool with its default -j (one fit
# per core at once) and with -j 1 (also with --report summary). Prints hyperfine's tables, the
# ratios, the default -j against -j 8 and against one -j 1 process per core in interleaved
# rounds, and the batch tool's peak memory (maximum resident set size, no --json) on one small
# file and on all of them, on the command line and read with --files-from.
#   bench/process_compare.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
count="${2:-2000}"
batch="$build/rivolantrex-batch"
gsl="$build/bench/gsl_fit"
for exe in "$batch" "$gsl"; do
  [ -x "$exe" ] || { echo "missing $exe (build the release preset with libgsl-dev installed)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/deps.sh installs it)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/deps.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/data/generate.py" --small "$work/small" "$count"

compare() {  # name, then the argument list both programs get (batch_options: the batch tool's own)
  local name="$1"
  shift
  hyperfine --warmup 3 --min-runs 20 --style basic --export-json "$work/$name.json" \
    -n rivolantrex-batch "$batch ${batch_options:-} $*" -n gsl_fit "$gsl $*"
  python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"{sys.argv[2]}: rivolantrex-batch {r['rivolantrex-batch']*1e3:.2f} ms, "
      f"gsl_fit {r['gsl_fit']*1e3:.2f} ms, ratio {r['rivolantrex-batch']/r['gsl_fit']:.2f}")
PY
}

compare model1_1004 "$here/data/michaelis_menten_1004.dat"
compare model6_1004 "$here/data/mixed_noncompetitive_1004.dat"
compare "small_files_$count" "$work/small/*.dat"
batch_options="-j 1" compare "small_files_${count}_j1" "$work/small/*.dat"
batch_options="-j 1 --report summary" compare "small_files_${count}_j1_summary" "$work/small/*.dat"

# The default -j against -j 8 and against the same files split over one -j 1 process per core,
# in interleaved rounds (bench/interleaved.py), with each one's CPU time.
cores="$(nproc)"
ls "$work"/small/*.dat >"$work/list"
per_process=$(((count + cores - 1) / cores))
python3 "$here/interleaved.py" --rounds 11 -- \
  "default -j" "$batch --files-from $work/list" \
  "-j 8" "$batch -j 8 --files-from $work/list" \
  "-j 1" "$batch -j 1 --files-from $work/list" \
  "$cores processes of -j 1" "xargs -P $cores -n $per_process $batch -j 1 <$work/list" \
  "gsl_fit" "xargs -n $count $gsl <$work/list"

# Peak memory of one process: its maximum resident set size as GNU time reports it.
peak_kb() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
  cat "$work/peak"
}
small=("$work"/small/*.dat)
for jobs in 1 "$cores"; do
  one="$(peak_kb "$batch" -j "$jobs" "${small[0]}")"
  all="$(peak_kb "$batch" -j "$jobs" "${small[@]}")"
  echo "peak memory, -j $jobs: one file ${one} kB, ${count} files ${all} kB," \
    "ratio $(python3 -c "print(f'{$all / $one:.2f}')")"
  # The names read from a list as the run goes, each fit's JSON line written and let go.
  listed="$(peak_kb "$batch" -j "$jobs" --report none --jsonl /dev/null --files-from "$work/list")"
  echo "peak memory, -j $jobs, --files-from and --jsonl: ${count} files ${listed} kB," \
    "ratio $(python3 -c "print(f'{$listed / $one:.2f}')")"
done
