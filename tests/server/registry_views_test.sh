#!/bin/sh
# The 32-bit and the 64-bit server registered side by side in one fresh 64-bit Wine prefix: each
# bitness's view of the registry holds its own registration, and unregistering one leaves the
# other's in place. The 32-bit module and its checks come from the windows-x86 build.
# usage: registry_views_test.sh WINE_RUN --win64 PREFIX DLL64 CHECKS64 DLL32 CHECKS32
wine_run=$1 arch=$2 prefix=$3 dll64=$4 checks64=$5 dll32=$6 checks32=$7

fail() { echo "FAILED: $*" >&2; exit 1; }
run() { "$wine_run" $arch "$prefix" "$@"; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
expect() {  # expect STATE CHECKS [SERVER]
  LVP_EXPECT=$1 LVP_EXPECT_SERVER=$3 run "$2" >/dev/null || fail "$2 does not see the server $1 ${3:-}"
}

if [ ! -f "$dll32" ] || [ ! -f "$checks32" ]; then
  echo "SKIPPED: no 32-bit build beside this one ($dll32); build the windows-x86 preset first"
  exit 77
fi
rm -rf "$prefix"
server64=$(windows_path "$dll64")
server32=$(windows_path "$dll32")
run regsvr32 /s "$server64" || fail "regsvr32 $server64"
# The 64-bit regsvr32 hands a 32-bit module to the 32-bit one, as on Windows.
run regsvr32 /s "$server32" || fail "regsvr32 $server32"
expect registered "$checks64" "$server64"
expect registered "$checks32" "$server32"
run regsvr32 /s /u "$server32" || fail "regsvr32 /u $server32"
expect unregistered "$checks32"
expect registered "$checks64" "$server64"
run regsvr32 /s "$server32" || fail "second regsvr32 $server32"
run regsvr32 /s /u "$server64" || fail "regsvr32 /u $server64"
expect registered "$checks32" "$server32"
run regsvr32 /s /u "$server32" || fail "last regsvr32 /u $server32"
expect unregistered "$checks64"
expect unregistered "$checks32"
printf 'both views kept apart: %s and %s\n' "$server64" "$server32"
