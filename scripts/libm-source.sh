#!/usr/bin/env bash
# Fetches and unpacks the source of the mathematical library that both builds compile into the
# programs: musl's libm, from Debian's source package of musl (Debian 12's version 1.2.3, so that
# every machine compiles the same code). The Linux and the Windows build each compile it with
# their own compiler (see cmake/libm.cmake), so pow, exp, log, sin, ... give the same bits on
# both, whatever the platform's own C library does.
#
# apt fetches it through the archive the machine already uses for its packages, with a source
# list of its own under build/deps/apt; the system's apt configuration is not touched. The
# unpacked source lands in build/deps/musl; the step is skipped when it is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build/deps
suite=bookworm
version=1.2.3
target=$deps/musl
[ -f "$target/.unpacked-$version" ] && exit 0

# The archive that serves the machine's main component (not its -security or -updates suites).
archive=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' \
  'Component: main' 2>/dev/null | awk '$2 !~ /-/ {print $1; exit}')
if [ -z "$archive" ]; then
  echo "libm-source.sh: apt knows no Debian archive with a main component" >&2
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

apt=$deps/apt
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$deps/download"
echo "deb-src [signed-by=$keyring] $archive $suite main" >"$apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o APT::Sandbox::User=root
  -o Debug::NoLocking=1)
apt-get -qq "${apt_options[@]}" update
# The newest Debian revision of that upstream version (a security update may add one).
revision=$(apt-cache "${apt_options[@]}" showsrc musl | awk '/^Version: /{print $2}' |
  grep -E "^$version-" | sort -V | tail -n 1)
if [ -z "$revision" ]; then
  echo "libm-source.sh: Debian $suite has no source package of musl $version" >&2
  exit 1
fi
(cd "$deps/download" && apt-get -qq "${apt_options[@]}" source --download-only "musl=$revision")

# apt checked every downloaded file against the hashes of the archive's signed index, so the
# source is the archive's; --no-check only skips the uploader's own signature of the .dsc,
# whose key is not on the machine.
dsc=$deps/download/musl_$revision.dsc
rm -rf "$target"
dpkg-source --no-check -x "$dsc" "$target" >/dev/null
touch "$target/.unpacked-$version"
echo "libm-source.sh: musl $revision unpacked in $target"
