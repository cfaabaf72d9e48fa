#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs both installed programs away from the build
# and source trees, on an installed example: each must end with status 0 and print exactly what
# the build folder's program prints. The installed manual pages must render through man -l
# without a warning. Usage: check_install.sh BUILD_DIR SOURCE_DIR VERSION BUILD_BIN_DIR
set -u
build=$1
source=$2
version=$3
build_bin=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
}

# Every expected file is there, and nothing else.
{
  echo bin/rivolantrex
  echo bin/rivolantrex-batch
  echo share/man/man1/rivolantrex-batch.1.gz
  echo share/man/man1/rivolantrex.1.gz
  echo share/rivolantrex/batch-result.schema.json
  echo share/doc/rivolantrex/changelog.gz
  echo share/doc/rivolantrex/copyright
  echo share/doc/rivolantrex/musl-COPYRIGHT
  (cd "$source/examples" && find . -type f ! -name DirContents.txt) | sed 's|^\./|share/rivolantrex/examples/|'
} | LC_ALL=C sort >"$work/expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
diff "$work/expected" "$work/installed" >"$work/diff" || fail "installed files differ: $(cat "$work/diff")"

examples="$prefix/share/rivolantrex/examples"
while IFS= read -r f; do
  cmp -s "$source/examples/$f" "$examples/$f" || fail "example $f differs"
done < <(cd "$source/examples" && find . -type f ! -name DirContents.txt)

# The batch tool, started from the root directory on an installed example, text and JSON.
batch_run() {  # batch_run BIN_DIR OUT ARGS...: output in OUT, OUT.err, status in OUT.status
  local bin=$1 out=$2
  shift 2
  (cd / && "$bin/rivolantrex-batch" "$@" </dev/null >"$out" 2>"$out.err")
  echo $? >"$out.status"
}
compare_batch() {  # compare_batch ARGS...
  batch_run "$prefix/bin" "$work/installed.out" "$@"
  batch_run "$build_bin" "$work/build.out" "$@"
  local status
  status=$(cat "$work/installed.out.status")
  [ "$status" = 0 ] || fail "installed batch tool $*: status $status"
  [ -s "$work/installed.out" ] || fail "installed batch tool $*: no output"
  cmp -s "$work/installed.out" "$work/build.out" || fail "installed batch tool $*: output differs"
  cmp -s "$work/installed.out.err" "$work/build.out.err" || fail "installed batch tool $*: errors differ"
}
compare_batch "$examples/puromycin.dat"
compare_batch --json - --compare "$examples/inhibition_competitive.dat"
(cd / && "$prefix/bin/rivolantrex-batch" --version) >"$work/version" 2>&1
[ "$(cat "$work/version")" = "rivolantrex-batch $version" ] || fail "--version prints [$(cat "$work/version")]"

# The interactive program in a folder holding one copied example: choose it, keep its name,
# confirm the model, press Enter at the end. Both runs side by side (each waits through the
# start-up pause), in folders of equal path length so the outputs can be compared.
interactive_run() {  # interactive_run BIN_DIR FOLDER
  mkdir "$2"
  cp "$examples/puromycin.dat" "$2/"
  (cd "$2" && printf '1\n\nY\n\n' | "$1/rivolantrex" >"$2.out" 2>"$2.err")
  echo $? >"$2.status"
}
interactive_run "$prefix/bin" "$work/run_i" &
interactive_run "$build_bin" "$work/run_b" &
wait
[ "$(cat "$work/run_i.status")" = 0 ] || fail "installed rivolantrex: status $(cat "$work/run_i.status")"
grep -qF 'Final parameters, standard errors, and 95% CL:' "$work/run_i.out" || fail "installed rivolantrex did not fit"
sed "s|$work/run_i|FOLDER|g" "$work/run_i.out" >"$work/run_i.norm"
sed "s|$work/run_b|FOLDER|g" "$work/run_b.out" >"$work/run_b.norm"
cmp -s "$work/run_i.norm" "$work/run_b.norm" || fail "installed rivolantrex: output differs from the build's"
cmp -s "$work/run_i.err" "$work/run_b.err" || fail "installed rivolantrex: errors differ from the build's"

# man -l renders each installed page; groff's warnings go to standard error.
if command -v man >/dev/null; then
  for page in rivolantrex rivolantrex-batch; do
    MANPAGER=cat MANWIDTH=80 man --warnings=w -l "$prefix/share/man/man1/$page.1.gz" \
      >"$work/$page.txt" 2>"$work/$page.err" || fail "man -l $page failed"
    [ ! -s "$work/$page.err" ] || fail "man -l $page warns: $(cat "$work/$page.err")"
    grep -qF "rivolantrex $version" "$work/$page.txt" || fail "man page $page does not show the version"
  done
else
  echo "man not found: the manual pages are not rendered"
fi

if [ "$failures" -ne 0 ]; then
  cat "$work/diff" 2>/dev/null
  exit 1
fi
echo "install: ok"
