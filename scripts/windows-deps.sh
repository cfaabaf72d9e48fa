#!/usr/bin/env bash
# Prepares the Windows cross build: installs the MinGW-w64 compiler and Wine when they are
# missing, stages the header-only CLI11 and nlohmann-json (their headers and CMake package files
# only, so the cross build never sees the host's /usr/include), cross-builds GoogleTest from
# Debian's sources and makes the Wine prefix. Everything goes into build/windows-deps/; each step
# is skipped when already done.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
root=$PWD
deps=$root/build/windows-deps
stage=$deps/stage
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)

needed=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# The header-only libraries: their headers and the package files that locate them relative to
# the staging folder.
if [ ! -f "$stage/.headers-staged" ]; then
  mkdir -p "$stage/include" "$stage/share/cmake"
  cp -r /usr/include/CLI /usr/include/nlohmann "$stage/include/"
  cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
  touch "$stage/.headers-staged"
fi

# GoogleTest, built for Windows with the same compiler, installed into the staging folder.
if [ ! -f "$stage/.googletest-built" ]; then
  cmake -S /usr/src/googletest -B "$deps/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRIVO_WINDOWS_STAGE="$stage" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
  cmake --build "$deps/googletest" -j "$jobs" >/dev/null
  cmake --install "$deps/googletest" >/dev/null
  touch "$stage/.googletest-built"
fi

# The Wine prefix the tests run in (made once; later runs start its server only).
if [ ! -f "$deps/wine/system.reg" ]; then
  mkdir -p "$deps/wine"
  WINEPREFIX=$deps/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64 \
    wineboot --init >/dev/null 2>&1
  WINEPREFIX=$deps/wine wineserver -w
fi
