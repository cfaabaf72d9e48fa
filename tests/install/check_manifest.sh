#!/usr/bin/env bash
# Each Windows program carries the application manifest that makes it aware of long paths and
# gives it UTF-8 as its code page. Usage: check_manifest.sh PROGRAM.exe...
set -u
status=0
for exe in "$@"; do
  for setting in '<longPathAware[^>]*>true</longPathAware>' \
    '<activeCodePage[^>]*>UTF-8</activeCodePage>'; do
    grep -aq -- "$setting" "$exe" || {
      echo "FAIL: $(basename "$exe") carries no $setting"
      status=1
    }
  done
done
[ "$status" -eq 0 ] && echo "manifest: ok"
exit "$status"
