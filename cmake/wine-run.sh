#!/bin/sh
# Runs a Windows test program under Wine with a private prefix in the build folder: 32-bit, or
# 64-bit with --win64 (a prefix made with WINEARCH=win64).
# usage: wine-run.sh [--win64] PREFIX PROGRAM [ARGS...]
arch=win32
[ "$1" = "--win64" ] && { arch=win64; shift; }
prefix=$1; shift
export WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.lvp-ready" ]; then
  mkdir -p "$prefix"
  # Parallel ctest runs would race to create the prefix: the first one makes it, the rest wait.
  # -o: the services wineboot leaves running must not inherit (and so keep) the lock.
  flock -o "$prefix/.lvp-lock" sh -c '[ -f "$WINEPREFIX/.lvp-ready" ] || { setsid -w wineboot -i >/dev/null 2>&1 && touch "$WINEPREFIX/.lvp-ready"; }'
fi
# Tests make windows and dialogs without a display: Wine's null display driver keeps them in
# memory (the property frame shown for real runs in a prefix of its own, under xvfb-run). The
# server is stopped once after the change, so that no desktop started without it lingers.
if [ ! -f "$prefix/.lvp-nulldrv" ]; then
  flock -o "$prefix/.lvp-lock" sh -c '[ -f "$WINEPREFIX/.lvp-nulldrv" ] || { wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f >/dev/null 2>&1 && wineserver -k; touch "$WINEPREFIX/.lvp-nulldrv"; }'
fi
# A persistent server saves about a second per test program. The server and the services
# wineboot starts are detached from our output: had the test program started them, they would
# inherit its pipe and keep ctest waiting. They run in a session of their own too, so that a
# runner that stops a hung test program with its process group (timeout) leaves them to the
# other programs of the prefix.
setsid -w wineserver -p 60 >/dev/null 2>&1 </dev/null
setsid -w wineboot >/dev/null 2>&1 </dev/null
exec wine "$@"
