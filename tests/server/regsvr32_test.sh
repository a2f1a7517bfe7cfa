#!/bin/sh
# regsvr32 of the server in a fresh Wine prefix, with only Wine's own components around it:
# registration, what a host then finds, unregistration, what is left, and a second
# unregistration.
# usage: regsvr32_test.sh WINE_RUN [--win64] PREFIX DLL CHECKS
wine_run=$1; shift
arch=""
[ "$1" = "--win64" ] && { arch=--win64; shift; }
prefix=$1 dll=$2 checks=$3

fail() { echo "FAILED: $*" >&2; exit 1; }
run() { "$wine_run" $arch "$prefix" "$@"; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$prefix"
server=$(windows_path "$dll")
run regsvr32 /s "$server" || fail "regsvr32 $server"
# Settings a user left, for unregistration to remove.
run reg add 'HKCU\Software\Ostrel\DShow\Filters\XMVLiveProc\Presets' /v Level /t REG_DWORD /d 1 /f >/dev/null ||
  fail "reg add"
LVP_EXPECT=registered LVP_EXPECT_SERVER=$server run "$checks" || fail "checks after registration"
run regsvr32 /s /u "$server" || fail "regsvr32 /u $server"
LVP_EXPECT=unregistered run "$checks" || fail "checks after unregistration"
run regsvr32 /s /u "$server" || fail "second regsvr32 /u $server"
printf "regsvr32 registered and unregistered %s\n" "$server"
