#!/usr/bin/env bash
# Fails on an #include that reaches up a layer: a file under src/<layer>/ may include only its
# own layer and the ones below it, in the order of RIVO_SUBSYSTEMS in CMakeLists.txt (lowest
# first). The linker alone does not catch this: an upward include compiles and links as long as
# what it uses is inline.
#   check-layers.sh [ROOT]    checks ROOT (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}

# The layer list, however the set() is spread over lines.
layers=$(tr '\n' ' ' <"$root/CMakeLists.txt" |
  sed -nE 's/.*set\(RIVO_SUBSYSTEMS[[:space:]]+([^)]*)\).*/\1/p')
read -r -a order <<<"$layers"
if [ ${#order[@]} -eq 0 ]; then
  echo "check-layers: no RIVO_SUBSYSTEMS list in $root/CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
for layer in "${order[@]}"; do
  [ -d "$root/src/$layer" ] || continue
  # Every include of the form "<layer>/..." or <layer>/..., with its file and line.
  while IFS=: read -r file line target; do
    if [ -n "${rank[$target]+set}" ] && [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
      echo "${file#"$root/"}:$line: the $layer layer includes $target, a layer above it" >&2
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][A-Za-z0-9_]+/' \
    --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.in' "$root/src/$layer" |
    sed -E 's/^([^:]*):([0-9]+):.*[<"]([A-Za-z0-9_]+)\/$/\1:\2:\3/')
done
[ "$status" -eq 0 ] && echo "check-layers: ${order[*]}: no include reaches up a layer"
exit $status
