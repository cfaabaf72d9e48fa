#!/usr/bin/env bash
# Builds and runs every test, with every warning an error: first the checks that need no build
# (includes that reach up a layer, formatting); then a short smoke run of every fuzz target; the
# Release build and the Python module against its batch tool; the same suite built with clang,
# whose compile commands clang-tidy reads next; the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; the batch tool's tests under ThreadSanitizer; then the Windows build,
# cross-compiled with MinGW-w64, with the whole suite run under Wine (the Windows build has no
# Python module).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
werror=(-DRIVO_WERROR=ON)

./scripts/check-layers.sh
./scripts/check-format.sh

cmake --preset fuzz "${werror[@]}" >/dev/null
./scripts/fuzz.sh smoke

cmake --preset release "${werror[@]}" >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" ./scripts/python-test.sh

cmake --preset clang "${werror[@]}" >/dev/null
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"
JOBS=$jobs ./scripts/tidy.sh

cmake --preset sanitize "${werror[@]}" >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

cmake --preset tsan "${werror[@]}" >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

./scripts/windows-deps.sh
# One Wine server for the build's test discovery and the whole suite keeps each start short; it
# is stopped, with anything still running in its prefix, however the run ends (each test also has
# a time limit).
./scripts/wine-server.sh start
trap './scripts/wine-server.sh stop' EXIT
cmake --preset windows "${werror[@]}" >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
