#!/usr/bin/env bash
# Builds and runs every test: the Release build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, after a short smoke run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/fuzz.sh smoke

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
