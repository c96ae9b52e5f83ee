#!/bin/sh
# The main job imports the samples' registration only when the prefix's registry lacks it:
# registered.awk must answer 0 only when every value of the file is in system.reg under its key.
# Usage: CheckRegistered.sh <registered.awk>
set -eu
awk_script="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo\\Lib]\r\n"DLLName"="Z:\\\\bin\\\\Lib.dll"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo\\Lib\\Entry]\r\n"EntryClass"="Windows"\r\n"EntryType"="ENUM"\r\n' >"$dir/file.reg"
system() {  # a system.reg with the two keys, their names as given, then the values
  printf 'WINE REGISTRY Version 2\n\n[%s] 1798211186\n#time=1dd94818368b820\n"DLLName"="%s"\n\n[%s] 1798211186\n"EntryClass"="Windows"\n%s\n' \
    "$1" "$2" "$3" "$4" >"$dir/system.reg"
}
fails=0
expect() {  # label, expected exit code
  if awk -f "$awk_script" "$dir/file.reg" "$dir/system.reg"; then got=0; else got=1; fi
  if [ "$got" != "$2" ]; then echo "$1: exit code $got, expected $2"; fails=1; fi
}
lib='Software\\Orvane\\Sorvelin\\AddOnInfo\\Lib'
system "$lib" 'Z:\\bin\\Lib.dll' "$lib\\\\Entry" '"EntryType"="ENUM"'
expect "every value there, key names in another letter case" 0
system "$lib" 'Z:\\bin\\Other.dll' "$lib\\\\Entry" '"EntryType"="ENUM"'
expect "a value that differs" 1
system "$lib" 'Z:\\bin\\Lib.dll' "$lib\\\\Entry" ''
expect "a value that is missing" 1
system "$lib" 'Z:\\bin\\Lib.dll' "$lib\\\\Other" '"EntryType"="ENUM"'
expect "the values under another key" 1
: >"$dir/system.reg"
expect "an empty registry" 1
printf 'REGEDIT4\r\n' >"$dir/file.reg"
expect "a file without values" 1
exit "$fails"
