#!/usr/bin/env bash
# Builds the Debian package of the build with CPack into a temporary folder and checks what
# dpkg-deb reports: name, version, run-time dependencies found in the binaries, no maintainer
# scripts, the expected files under /usr, the copyright file and the changelog; the packaged batch
# tool runs; lintian, where installed, finds no error and no warning.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR VERSION. Exit 77 (skipped) without dpkg-deb or
# dpkg-shlibdeps.
set -u
build=$1
source=$2
version=$3
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || {
    echo "$tool not found: skipped"
    exit 77
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
}
shopt -s nullglob
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || {
  echo "FAIL: expected one .deb, found ${#debs[@]}"
  exit 1
}
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "rivolantrex_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = rivolantrex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The dependencies come from the libraries the binaries link, each with a minimum version.
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  tr ',' '\n' <<<"$depends" | grep -qE "^ ?${lib//+/\\+} \(>= [^)]+\)$" ||
    fail "Depends lacks $lib: [$depends]"
done

# The control archive holds only the control file and the checksums: no maintainer scripts.
dpkg-deb --info "$deb" >"$work/info"
members=$(awk '/^ +[0-9]+ bytes, +[0-9]+ lines/ {print $NF == "*" ? $(NF-1) : $NF}' "$work/info" |
  LC_ALL=C sort | tr '\n' ' ')
[ "$members" = "control md5sums " ] || fail "control members: [$members]"

{
  echo ./usr/bin/rivolantrex
  echo ./usr/bin/rivolantrex-batch
  echo ./usr/share/man/man1/rivolantrex-batch.1.gz
  echo ./usr/share/man/man1/rivolantrex.1.gz
  echo ./usr/share/rivolantrex/batch-result.schema.json
  echo ./usr/share/doc/rivolantrex/changelog.gz
  echo ./usr/share/doc/rivolantrex/copyright
  echo ./usr/share/doc/rivolantrex/musl-COPYRIGHT
  (cd "$source/examples" && find . -type f ! -name DirContents.txt) | sed 's|^\./|./usr/share/rivolantrex/examples/|'
} | LC_ALL=C sort >"$work/expected"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort >"$work/contents"
diff "$work/expected" "$work/contents" || fail "package contents differ"
dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ && $2 != "root/root" {print}' | grep -q . &&
  fail "files not owned by root"
dpkg-deb --contents "$deb" | grep -E '^-rwxr-xr-x .*/usr/bin/rivolantrex(-batch)?$' | wc -l |
  grep -qx 2 || fail "the programs are not executable for all"

# The packaged batch tool runs where it was unpacked.
dpkg-deb -x "$deb" "$work/root"
out=$("$work/root/usr/bin/rivolantrex-batch" --version 2>&1) || fail "packaged batch tool: status $?"
[ "$out" = "rivolantrex-batch $version" ] || fail "packaged --version: [$out]"

# The copyright file is the source's; the changelog is compressed with gzip -n (no name, no time
# stamp) and its top entry is this version's.
doc=$work/root/usr/share/doc/rivolantrex
cmp -s "$doc/copyright" "$source/packaging/debian/copyright" || fail "copyright differs from the source's"
[ "$(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ')" = 00000000 ] ||
  fail "changelog.gz carries a time stamp"
(( $(od -An -tu1 -j3 -N1 "$doc/changelog.gz") & 8 )) && fail "changelog.gz carries a file name"
head=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[ "$head" = "rivolantrex ($version) unstable; urgency=medium" ] || fail "changelog's first line: [$head]"

# lintian, where installed, reports no error and no warning; its notes (I:) are listed.
if command -v lintian >/dev/null; then
  lintian --no-cfg --display-info --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
  grep -E '^[A-Z]: ' "$work/lintian"
  grep -qE '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"
else
  echo "lintian not found: not run"
fi

if [ "$failures" -ne 0 ]; then
  cat "$work/info"
  exit 1
fi
echo "deb: ok"
