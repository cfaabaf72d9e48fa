#!/usr/bin/env bash
# The manual pages lint clean (mandoc -T lint, and groff -ww where it is installed), and the batch
# tool's page describes exactly the options its --help lists.
# Usage: check_man.sh MAN_DIR BATCH_EXE. Exit 77 (skipped) without mandoc.
set -u
man_dir=$1
batch=$2
command -v mandoc >/dev/null || {
  echo "mandoc not found: skipped"
  exit 77
}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in "$man_dir/rivolantrex.1" "$man_dir/rivolantrex-batch.1"; do
  [ -f "$page" ] || {
    fail "no page $page"
    continue
  }
  report=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint $(basename "$page"): $report"
  if command -v groff >/dev/null; then
    report=$(groff -ww -mandoc -z "$page" 2>&1)
    [ -z "$report" ] || fail "groff -ww $(basename "$page"): $report"
  fi
done

# Long options of --help against the options the page's list describes (.It Fl -name).
help_options=$("$batch" --help | grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u | tr '\n' ' ')
page_options=$(grep -E '^\.It Fl ' "$man_dir/rivolantrex-batch.1" | grep -oE -- 'Fl -[a-z][a-z-]*' |
  sed 's/^Fl -/--/' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$help_options" = "$page_options" ] ||
  fail "--help lists [$help_options], the manual page [$page_options]"

[ "$failures" -eq 0 ] || exit 1
echo "man: ok"
