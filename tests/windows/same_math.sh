#!/usr/bin/env bash
# Fails unless the Windows build's elementary functions give the Linux build's bits: the digests
# math_digest prints (a million arguments per function) must be equal.
# Usage: same_math.sh LINUX_MATH_DIGEST WINDOWS_MATH_DIGEST [RUNNER...]
set -u
linux=$1
windows=$2
runner=("${@:3}")
if [ ! -x "$linux" ]; then
  echo "FAIL: no $linux (build the release preset first: its digests are the expected ones)"
  exit 1
fi
expected=$("$linux") || { echo "FAIL: $linux: status $?"; exit 1; }
actual=$("${runner[@]}" "$windows" | tr -d '\r') || { echo "FAIL: $windows: status $?"; exit 1; }
if [ "$expected" != "$actual" ]; then
  echo "FAIL: the digests differ"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "$expected"
echo "same bits: $(echo "$expected" | wc -l) functions"
