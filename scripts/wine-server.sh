#!/usr/bin/env bash
# Starts or stops the Wine server of the project's prefix (build/windows-deps/wine).
#   wine-server.sh start   a persistent server, so that each test starts in a fraction of a second
#   wine-server.sh stop    the server and everything still running in the prefix
# Starting also runs one empty program with no output attached: the prefix's background services
# start with it and would otherwise keep the output pipe of whichever program came first open,
# so that CTest would wait for it until the time limit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-deps/wine}
case ${1:-} in
  start)
    # The server stays behind with whatever descriptors it was given; without these it would
    # hold the caller's output open, and a caller that reads it to the end would never finish.
    # Status 2 says that a server of this prefix is running already, which is as good.
    status=0
    wineserver -p </dev/null >/dev/null 2>&1 || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
      echo "wine-server.sh: wineserver -p failed (status $status) in $WINEPREFIX" >&2
      exit 1
    fi
    "$root/scripts/wine-run.sh" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
