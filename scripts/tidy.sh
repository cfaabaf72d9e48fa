#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the program's sources (src/) and fails
# on any finding. It reads the compile commands of the clang build (preset clang), which it
# configures when they are missing. CLANG_TIDY names the clang-tidy to use (default: clang-tidy,
# version 14 on the build machines); JOBS how many files are checked at once (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -f build/clang/compile_commands.json ] || cmake --preset clang >/dev/null
mapfile -t files < <(find src -name '*.cpp' | sort)
# clang-tidy counts the warnings it found in system headers and did not show; the count goes.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" "$tidy" -p build/clang --quiet 2>&1 |
  sed -E '/^[0-9]+ warnings? generated\.$/d' || status=$?
if [ "$status" -ne 0 ]; then
  echo "tidy: clang-tidy found something (above)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean of the checks in .clang-tidy"
