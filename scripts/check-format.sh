#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it with the repository's
# .clang-format, and names the file and lines; `clang-format -i FILE` mends it. Other versions
# of clang-format lay some constructs out differently: CLANG_FORMAT names the one to use
# (default: clang-format, version 14 on the build machines).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -d '' files < <(find src tests bench fuzz -type f \
  \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)
"$format" --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files as $("$format" --version | sed 's/.*version /clang-format /') lays them out"
