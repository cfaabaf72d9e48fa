#!/usr/bin/env bash
# Builds the release packages of this checkout into dist/: the Debian package from a Linux
# Release build and the Windows zip from the MinGW-w64 cross build. Each package is built from
# scratch in a folder of its own under build/, so nothing of a development build gets in. Run it
# on a clean clone of the commit to release.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "$(git status --porcelain --untracked-files=normal 2>/dev/null)" ]; then
  echo "release.sh: the work tree has changes; release from a clean clone" >&2
  exit 1
fi
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
rm -rf dist
mkdir -p dist

# Linux: the Debian package.
linux=build/package-linux
rm -rf "$linux"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DRIVO_BUILD_TESTS=OFF -DRIVO_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$linux" -j "$jobs"
cpack --config "$linux/CPackConfig.cmake" -G DEB -B "$linux/packages"
cp "$linux"/packages/*.deb "$linux"/packages/*.deb.sha256 dist/

# Windows: the zip, from the cross build (scripts/windows-deps.sh installs the compiler and
# stages the header-only libraries).
./scripts/windows-deps.sh
windows=build/package-windows
rm -rf "$windows"
cmake -S . -B "$windows" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DRIVO_BUILD_TESTS=OFF -DRIVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$windows" -j "$jobs"
cpack --config "$windows/CPackConfig.cmake" -G ZIP -B "$windows/packages"
cp "$windows"/packages/*.zip "$windows"/packages/*.zip.sha256 dist/

echo "release.sh: packages in dist/:"
ls -l dist
