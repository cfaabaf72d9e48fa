#!/usr/bin/env bash
# The layering check on small trees made for it: an include that reaches up a layer fails, named
# by file and line; includes of the same layer, of lower ones and of other libraries pass; the
# order is the one CMakeLists.txt gives, whichever it is.
#   check_layers_test.sh CHECK_SCRIPT
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree NAME LIST: an empty tree whose CMakeLists.txt lists the layers LIST (over two lines).
tree() {
  local dir=$work/$1 first rest
  first=${2%% *}
  rest=${2#* }
  mkdir -p "$dir"
  printf 'project(x)\nset(RIVO_SUBSYSTEMS %s\n    %s)\nset(other a b)\n' "$first" "$rest" \
    >"$dir/CMakeLists.txt"
  for layer in $2; do mkdir -p "$dir/src/$layer"; done
}

# expect NAME STATUS [TEXT]: the check on tree NAME exits with STATUS and, when given, says TEXT.
expect() {
  local out status
  out=$(bash "$check" "$work/$1" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ]; then
    echo "FAIL: $1: status $status, expected $2; output: $out"
    failures=$((failures + 1))
  elif [ $# -ge 3 ] && [[ "$out" != *"$3"* ]]; then
    echo "FAIL: $1: output lacks \"$3\": $out"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

tree clean "util fitting data_input batch"
printf '#include <vector>\n#include <sys/stat.h>\n#include "util/a.hpp"\n' >"$work/clean/src/util/a.cpp"
printf '#include "util/a.hpp"\n#include "fitting/b.hpp"\n' >"$work/clean/src/fitting/b.cpp"
printf '#include <nlohmann/json.hpp>\n#include "data_input/c.hpp"\n' >"$work/clean/src/batch/d.cpp"
printf '#include "batch/d.hpp"\n' >"$work/clean/src/main.cpp"  # main wires every layer in
expect clean 0

tree upward_cpp "util fitting data_input batch"
printf '#include <vector>\n\n#include "batch/d.hpp"\n' >"$work/upward_cpp/src/fitting/b.cpp"
expect upward_cpp 1 "src/fitting/b.cpp:3: the fitting layer includes batch"

tree upward_header "util fitting"
printf '#pragma once\n  #  include <fitting/limits.hpp>\n' >"$work/upward_header/src/util/a.hpp"
expect upward_header 1 "src/util/a.hpp:2: the util layer includes fitting"

# The same two files pass or fail as the list orders fitting and data_input.
for order in "util fitting data_input" "util data_input fitting"; do
  name=order_${order// /_}
  tree "$name" "$order"
  printf '#include "fitting/limits.hpp"\n' >"$work/$name/src/data_input/import.cpp"
done
expect order_util_fitting_data_input 0
expect order_util_data_input_fitting 1 "the data_input layer includes fitting"

mkdir -p "$work/no_list/src"
printf 'project(x)\n' >"$work/no_list/CMakeLists.txt"
expect no_list 2 "no RIVO_SUBSYSTEMS list"

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
