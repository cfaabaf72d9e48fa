#!/usr/bin/env bash
# Builds the program (Release) and starts it in examples/, on the shipped example data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target rivolantrex
cd examples && exec ../build/release/rivolantrex
