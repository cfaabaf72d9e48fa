#!/usr/bin/env bash
# Whole processes side by side with hyperfine: rivolantrex-batch against the GSL program
# (bench/gsl_fit.cpp) on each 1004-point benchmark file, and on COUNT twelve-point files
# (2000 by default) fitted by one process each way. Prints hyperfine's tables and the ratios.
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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/data/generate.py" --small "$work/small" "$count"

compare() {  # name, then the argument list both programs get
  local name="$1"
  shift
  hyperfine --warmup 3 --min-runs 20 --style basic --export-json "$work/$name.json" \
    -n rivolantrex-batch "$batch $*" -n gsl_fit "$gsl $*"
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
