#!/bin/sh
# Checks that VELDRASK.dll exports exactly the entry point and the six service functions, under
# the names that callers look up: plain for the C-linkage ones, GCC-decorated for the others.
# Usage: CheckExportTable.sh <objdump> <VELDRASK.dll>
set -eu
objdump="$1"
dll="$2"
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected=$(sort <<'NAMES'
SendCommand
SMBIOSGetStaticInfo
SMBIOSGetStaticInfoHandle
SMBIOSGetVersion
_Z10WMIGetInfoPKcS0_P12CStringArray
_Z13WMIGetVersionPiS_S_S_P11HINSTANCE__
_Z15GetOVDependInfommPmPci
NAMES
)
if [ "$actual" != "$expected" ]; then
  echo "export table differs"
  echo "expected:"; echo "$expected"
  echo "actual:"; echo "$actual"
  exit 1
fi
echo "export table as expected"
