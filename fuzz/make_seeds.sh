#!/usr/bin/env bash
# Writes the fuzz targets' large seeds into DIR/<target>/ (default build/fuzz/seeds): inputs at
# and beyond the program's limits, too big to keep in the repository and cheap to make again.
#   data files of 1004 points (the most a fit takes) and of 1005 (one too many), also with an SD
#   column and with two X columns; tables with one curve of 1004 and of 1005 rows, with many
#   groups, with a header of more names than a message lists, comma and tab separated; equations
#   around the 128-token, 512-character and 1024-character limits and the 48-digit number limit,
#   and the six catalogue equations at several lengths (trailing blanks), so that the equation
#   target's sweeps meet each catalogue shape at several point counts and tablings; keystrokes
#   past the answer and file-name lengths.
# Each seed stays below its target's -max_len in scripts/fuzz.sh, which would cut it.
set -euo pipefail
dir=${1:-build/fuzz/seeds}
rm -rf "$dir"
mkdir -p "$dir"/{import,session,batch,table,equation,keyboard}

# data_file MODEL ROWS COLUMNS: a data file of MODEL with ROWS data lines of COLUMNS kind
# (mm: [S] v; sd: [S] v SD; inhibition: [S] [I] v).
data_file() {
  awk -v model="$1" -v rows="$2" -v kind="$3" 'BEGIN {
    if (kind == "inhibition") {
      printf "%d ! two X columns\n20.0 20.0 50.0 50.0\n0.1 0.1 0.1 0.1\n1e3 1e3 1e3 1e3\n", model
    } else {
      printf "%d ! one X column\n0.1 200.0\n0.001 1.0\n10.0 1000.0\n", model
    }
    for (i = 0; i < rows; ++i) {
      s = 0.02 * (1 + i % 50)
      v = 212.7 * s / (0.0641 + s) + (i % 7 - 3) * 0.9
      if (kind == "inhibition") printf "%.4f %g %.3f\n", s, 18 * (i % 4), v / (1 + (i % 4) * 0.3)
      else if (kind == "sd") printf "%.4f %.3f %.3f\n", s, v, 0.05 * v + 0.1
      else printf "%.4f %.3f\n", s, v
    }
  }'
}
for target in import session batch; do
  data_file 1 1004 mm >"$dir/$target/mm_1004_points.dat"
  data_file 1 1005 mm >"$dir/$target/mm_1005_points.dat"
done
data_file 6 1004 inhibition >"$dir/import/mixed_1004_points.dat"
data_file 1 1004 sd >"$dir/import/sd_1004_points.dat"
data_file 6 1004 inhibition >"$dir/batch/mixed_1004_points.dat"
data_file 1 1004 sd >"$dir/batch/sd_1004_points.dat"

# table ROWS GROUPS SEPARATOR: a table of ROWS data rows in GROUPS groups (0: no group column),
# with [S], [I], v and SD columns.
table() {
  awk -v rows="$1" -v groups="$2" -v sep="$3" 'BEGIN {
    if (groups > 0) printf "g%s", sep
    printf "S%sI%sv%ssd\n", sep, sep, sep
    for (i = 0; i < rows; ++i) {
      # The point of its group: the groups take the rows in turn.
      j = groups > 0 ? int(i / groups) : i
      s = 0.02 * (1 + j % 50)
      v = (212.7 * s / (0.0641 + s) + (j % 7 - 3) * 0.9) / (1 + (j % 4) * 0.3)
      if (groups > 0) printf "w%d%s", i % groups, sep
      printf "%.4f%s%g%s%.3f%s%.3f\n", s, sep, 18 * (j % 4), sep, v, sep, 0.05 * v + 0.1
    }
  }'
}
table 1004 0 , >"$dir/table/curve_1004_rows.csv"
table 1005 0 , >"$dir/table/curve_1005_rows.csv"
table 2010 2 , >"$dir/table/two_groups_1005_rows.csv"
table 2000 2000 , >"$dir/table/2000_groups.csv"
table 1005 0 $'\t' >"$dir/table/curve_1005_rows.tsv"
awk 'BEGIN { for (k = 1; k <= 150; ++k) printf "c%d%s", k, k < 150 ? "," : "\n";
             for (k = 1; k <= 150; ++k) printf "%d%s", k, k < 150 ? "," : "\n" }' \
  >"$dir/table/150_columns.csv"
# The batch target reads an input that starts with a letter as a table.
table 1004 0 , >"$dir/batch/curve_1004_rows.csv"
table 1005 0 , >"$dir/batch/curve_1005_rows.csv"
table 1000 200 , >"$dir/batch/200_groups.csv"

# equation NAME COUNTS TEXT: the equation target's input, a byte of counts (np + 9 nx + 36 nc)
# before the text.
equation() {
  {
    printf "\\$(printf '%03o' "$2")"
    printf '%s' "$3"
  } >"$dir/equation/$1"
}
catalogue=(
  "47 Y=P2*X1/(X1+P1)"
  "48 Y=P2*(X1^P3)/(X1^P3+P1^P3)"
  "57 Y=P2*X1/(P1*(C1+X2/P3)+X1)"
  "57 Y=(P2*X1/(C1+X2/P3))/(X1+P1)"
  "57 Y=P2*X1/(P1+X1*(C1+X2/P3))"
  "58 Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))"
)
for m in "${!catalogue[@]}"; do
  counts=${catalogue[$m]%% *}
  text=${catalogue[$m]#* }
  for blanks in $(seq 0 15); do
    equation "model$((m + 1))_$blanks" "$counts" "$text$(printf "%${blanks}s" '')"
  done
done
# 2k - 1 tokens in X1 + X1 + ... for k X1s, around the 128-token limit.
for k in 63 64 65; do
  equation "tokens_$((2 * k - 1))" 47 "Y=X1$(printf '+X1%.0s' $(seq 2 "$k"))"
done
# A blank run that carries the end of the equation past 512 characters, and texts beyond 1024.
equation padded_past_512 47 "Y=P2*X1/(P1+X1)$(printf '%500s' '')+ 100.0"
equation sum_past_512 47 "Y=P2*X1/(P1+X1)$(printf '+0.5%.0s' $(seq 1 130))"
equation past_1024 47 "Y=P1$(printf '+1%.0s' $(seq 1 520))"
equation digits_48 47 "Y=P1*$(printf '1%.0s' $(seq 1 47)).+X1"
equation digits_49 47 "Y=P1*$(printf '1%.0s' $(seq 1 48)).+X1"

# Keystrokes: answers beyond the 80-character answer and the 200-character file name. (Many
# rounds of the dialogue are no limit, and each writes the listing again: seeds of them only
# slow the target.)
{
  printf '%s\n' "$(printf 'x%.0s' $(seq 1 81))" 0
  printf '%s\n' "$(printf 'm%.0s' $(seq 1 201))" '' 0 '' ''
} >"$dir/keyboard/long_answers"
