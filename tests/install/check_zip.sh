#!/usr/bin/env bash
# Builds the Windows zip of a cross build with CPack into a temporary folder and checks it: one
# top folder holding the two .exe files, the examples, README.txt and COPYRIGHT.txt with CR LF
# line ends, the copyright file the Debian package's; the unpacked batch tool runs under the
# emulator and prints what the build's own does.
# Usage: check_zip.sh BUILD_DIR SOURCE_DIR VERSION BATCH_EXE [EMULATOR]
set -u
build=$1
source=$2
version=$3
build_batch=$4
emulator=${5:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  echo "FAIL: cpack -G ZIP"
  exit 1
}
top=rivolantrex-$version-windows-x86_64
zip=$work/out/$top.zip
[ -f "$zip" ] || {
  ls "$work/out"
  echo "FAIL: no $top.zip"
  exit 1
}

# The listing: every file under the one top folder, nothing else.
{
  echo "$top/README.txt"
  echo "$top/COPYRIGHT.txt"
  echo "$top/musl-COPYRIGHT.txt"
  echo "$top/rivolantrex-batch.exe"
  echo "$top/rivolantrex.exe"
  (cd "$source/examples" && find . -type f ! -name DirContents.txt) | sed "s|^\./|$top/examples/|"
} | LC_ALL=C sort >"$work/expected"
"${CMAKE:-cmake}" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/listing"
diff "$work/expected" "$work/listing" || fail "zip listing differs"

mkdir "$work/unpacked"
(cd "$work/unpacked" && "${CMAKE:-cmake}" -E tar xf "$zip") || fail "cannot unpack the zip"
for text in README.txt COPYRIGHT.txt; do
  file=$work/unpacked/$top/$text
  lines=$(wc -l <"$file")
  crlf=$(grep -c $'\r$' "$file")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end in CR LF"
done
grep -qF "Rivolantrex $version" "$work/unpacked/$top/README.txt" ||
  fail "README.txt does not name version $version"
# The copyright file is the Debian package's, with CR LF.
tr -d '\r' <"$work/unpacked/$top/COPYRIGHT.txt" | cmp -s - "$source/packaging/debian/copyright" ||
  fail "COPYRIGHT.txt differs from packaging/debian/copyright"
for f in rivolantrex.exe rivolantrex-batch.exe; do
  [ "$(head -c 2 "$work/unpacked/$top/$f")" = MZ ] || fail "$f is not a Windows program"
done

# The unpacked batch tool, started from the unpacked folder, prints what the build's own prints.
if [ -n "$emulator" ]; then
  cd "$work/unpacked/$top"
  out=$("$emulator" ./rivolantrex-batch.exe --version | tr -d '\r')
  [ "$out" = "rivolantrex-batch $version" ] || fail "--version prints [$out]"
  "$emulator" ./rivolantrex-batch.exe examples/puromycin.dat >"$work/unpacked.out" 2>&1 ||
    fail "unpacked batch tool: status $?"
  "$emulator" "$build_batch" examples/puromycin.dat >"$work/build.out" 2>&1
  [ -s "$work/unpacked.out" ] || fail "unpacked batch tool: no output"
  cmp -s "$work/unpacked.out" "$work/build.out" || fail "unpacked batch tool: output differs"
else
  echo "no emulator: the unpacked programs are not run"
fi

[ "$failures" -eq 0 ] || exit 1
echo "zip: ok"
