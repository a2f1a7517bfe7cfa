#!/bin/sh
# Runs a Windows test program under 32-bit Wine with a private prefix in the build folder.
# usage: wine-run.sh PREFIX PROGRAM [ARGS...]
prefix=$1; shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.lvp-ready" ]; then
  mkdir -p "$prefix"
  # Parallel ctest runs would race to create the prefix: the first one makes it, the rest wait.
  flock "$prefix/.lvp-lock" sh -c '[ -f "$WINEPREFIX/.lvp-ready" ] || { wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.lvp-ready"; }'
fi
# A persistent server saves about a second per test program.
# Its output is detached: a server holding the test's pipe open would stall ctest.
wineserver -p 60 >/dev/null 2>&1 </dev/null
exec wine "$@"
