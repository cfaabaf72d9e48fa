#!/usr/bin/env bash
# Builds both programs (Release) and starts the interactive one in examples/, on the shipped
# example data; the batch tool is then at build/release/rivolantrex-batch, and the manual pages
# are built too, so that cmake --install build/release installs it all.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target rivolantrex rivolantrex-batch man_pages
cd examples && exec ../build/release/rivolantrex
