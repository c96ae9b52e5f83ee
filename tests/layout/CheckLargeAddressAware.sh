#!/bin/sh
# Checks that every program of the build is large-address-aware: without the flag a 32-bit
# program has 2 GB of address space, and a result of millions of records does not fit.
# Usage: CheckLargeAddressAware.sh <objdump> <bin folder>
set -eu
objdump="$1"
bin="$2"
missing=""
count=0
for program in "$bin"/*.exe; do
  [ -f "$program" ] || continue
  count=$((count + 1))
  if ! "$objdump" -p "$program" | sed -n '/^Characteristics/,/^$/p' | grep -q "large address aware"; then
    missing="$missing $(basename "$program")"
  fi
done
if [ ! -f "$bin/veldrask-host.exe" ]; then
  echo "no veldrask-host.exe in $bin"
  exit 1
fi
if [ -n "$missing" ]; then
  echo "not large-address-aware:$missing"
  exit 1
fi
echo "all $count programs are large-address-aware"
