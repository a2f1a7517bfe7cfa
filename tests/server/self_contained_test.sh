#!/bin/sh
# The module loads on a bare system: it imports system libraries only, none of the compiler's
# run-time libraries, and exports exactly the four server entry points by name.
# usage: self_contained_test.sh OBJDUMP DLL
objdump=$1 dll=$2
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
allowed="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll version.dll"
status=0
for name in $imports; do
  case " $allowed " in
    *" $name "*) ;;
    *) echo "FAILED: $dll imports $name"; status=1 ;;
  esac
done
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] ||
  { echo "FAILED: exports are: $exports"; status=1; }
[ $status -eq 0 ] && echo "imports: $(echo $imports); exports: $exports"
exit $status
