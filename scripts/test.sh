#!/usr/bin/env bash
# Builds and runs every test: the Release build, the Python module against its batch tool, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, after a short smoke run of
# every fuzz target; then the Windows build, cross-compiled with MinGW-w64, with the whole suite
# run under Wine (the Windows build has no Python module).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/fuzz.sh smoke

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" ./scripts/python-test.sh

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

./scripts/windows-deps.sh
# One Wine server for the build's test discovery and the whole suite keeps each start short; it
# is stopped, with anything still running in its prefix, however the run ends (each test also has
# a time limit).
./scripts/wine-server.sh start
trap './scripts/wine-server.sh stop' EXIT
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
