#!/usr/bin/env bash
# Runs two builds of the programs on the same inputs and fails unless they print the same: every
# shipped example (an interactive session, and the batch tool plain, with `--compare --json -`,
# `--svg -`, `--profile` and `--weight relative`) and a table of seeded Hill fits from near and
# far starts (text and JSON). The reference build's output is the expected text, made afresh in
# each run. A Windows build runs through RUNNER (Wine); its output is read after CR LF -> LF and
# with its spelling of the working folder ("Z:\...\", "\" before the file name) put back into
# the Linux one.
# Usage: same_output.sh REF_PROGRAM REF_BATCH PROGRAM BATCH EXAMPLES_DIR [RUNNER...]
set -u
ref_program=$(realpath "$1")
ref_batch=$(realpath "$2")
program=$(realpath "$3")
batch=$(realpath "$4")
examples=$(realpath "$5")
runner=("${@:6}")
[ ${#runner[@]} -gt 0 ] && [ -e "${runner[0]}" ] && runner[0]=$(realpath "${runner[0]}")
for exe in "$ref_program" "$ref_batch"; do
  if [ ! -x "$exe" ]; then
    echo "FAIL: no reference program $exe (build the release preset first: its output is the" \
      "expected text)"
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/example files"  # a working directory whose path holds a blank
cp "$examples"/*.dat "$work/example files/"
cd "$work/example files"
folder=$PWD
windows=false
[[ $program == *.exe ]] && windows=true

# The Hill fits: data sets drawn from a fixed seed (K over three decades, Vmax over three, n from
# 0.5 to 3.5, 8 to 16 points over three decades of X around K, 5% noise), each fitted once from
# a start near the truth and once from far away (K and Vmax a decade off, n on the wrong side).
mkdir hill
awk -v sets=120 'BEGIN {
  seed = 20240611
  for (s = 1; s <= sets; s++) {
    k = 10 ^ (-1 + 3 * u()); vmax = 10 ^ (3 * u()); n = 0.5 + 3 * u(); m = 8 + int(9 * u())
    data = ""
    for (i = 0; i < m; i++) {
      x = k * 10 ^ (-1.5 + 3 * i / (m - 1))
      y = vmax * x ^ n / (k ^ n + x ^ n) * (1 + 0.1 * (u() - 0.5))
      data = data sprintf("%.6g %.6g\n", x, y)
    }
    bounds = sprintf("%.6g %.6g 0.1\n%.6g %.6g 10\n", k / 1000, vmax / 1000, k * 1000, vmax * 1000)
    near = sprintf("%.6g %.6g %.6g", k * (0.85 + 0.3 * u()), vmax * (0.85 + 0.3 * u()),
                   n * (0.85 + 0.3 * u()))
    far = sprintf("%.6g %.6g %.6g", k * (u() < 0.5 ? 10 : 0.1), vmax * (u() < 0.5 ? 10 : 0.1),
                  n > 2 ? 0.7 : 3)
    printf "2\n%s\n%s%s", near, bounds, data > sprintf("hill/near%03d.dat", s)
    printf "2\n%s\n%s%s", far, bounds, data > sprintf("hill/far%03d.dat", s)
  }
}
# A fixed linear congruential generator, so that the draws do not depend on the awk at hand.
function u() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }'
hill_files=(hill/*.dat)
hill_names=("${hill_files[@]#hill/}")

# run_case NAME PROGRAM INPUT [ARGS...]: stdout, stderr and the exit status of one run in
# out/NAME.{out,err,status}; the interactive program reads INPUT.
mkdir ref test
run_case() {
  local dir=$1 name=$2 exe=$3 input=$4
  shift 4
  local prefix=()
  [ "${dir##*/}" = test ] && prefix=("${runner[@]}")
  printf '%b' "$input" | "${prefix[@]}" "$exe" "$@" >"$dir/$name.out" 2>"$dir/$name.err"
  echo $? >"$dir/$name.status"
}
# Every case, run for one build; the interactive sessions (each waits through the start-up
# pause) run side by side.
run_all() {
  local dir=$1 exe=$2 batch_exe=$3
  for f in *.dat; do
    run_case "$dir" "$f.session" "$exe" "0\n$f\ny\n\n" &
  done
  for f in *.dat; do
    run_case "$dir" "$f.batch" "$batch_exe" "" "$f"
    run_case "$dir" "$f.compare-json" "$batch_exe" "" --compare --json - "$f"
    run_case "$dir" "$f.svg" "$batch_exe" "" --svg - "$f"
    run_case "$dir" "$f.profile" "$batch_exe" "" --profile "$f"
    run_case "$dir" "$f.relative" "$batch_exe" "" --weight relative "$f"
  done
  (cd hill && run_case "../$dir" hill.batch "$batch_exe" "" "${hill_names[@]}")
  (cd hill && run_case "../$dir" hill.json "$batch_exe" "" --json - "${hill_names[@]}")
  wait
}
run_all ref "$ref_program" "$ref_batch"
run_all test "$program" "$batch"

if $windows; then
  # The folders as Windows spells them ("Z:\...", "\" before a name), also inside JSON strings,
  # become the Linux ones; the inner folder first.
  win_hill=$("${runner[@]}" winepath.exe -w "$folder/hill" | tr -d '\r')
  win_folder=$("${runner[@]}" winepath.exe -w "$folder" | tr -d '\r')
  W1=$win_hill L1=$folder/hill W2=$win_folder L2=$folder perl -pi -e '
    s/\r\n/\n/g;
    for my $k (1, 2) {
      my ($w, $l) = ($ENV{"W$k"}, $ENV{"L$k"});
      (my $wj = $w) =~ s/\\/\\\\/g;
      s/\Q$w\E\\/$l\//g; s/\Q$wj\E\\\\/$l\//g; s/\Q$w\E/$l/g;
    }' test/*.out test/*.err
fi

failures=0
cases=0
for f in ref/*; do
  name=${f#ref/}
  cases=$((cases + 1))
  if ! cmp -s "$f" "test/$name"; then
    echo "FAIL: $name differs"
    diff "$f" "test/$name" | head -n 20
    failures=$((failures + 1))
  fi
done
# Both builds must have fitted the Hill table, not failed alike.
grep -q 'Final parameters' ref/hill.batch.out || {
  echo "FAIL: the reference build fitted no Hill file"
  failures=$((failures + 1))
}
echo "$cases outputs compared (${#hill_files[@]} Hill fits), $failures differ"
[ "$failures" -eq 0 ]
