#!/bin/sh
# Runs a test program under Wine and fails when anything reached the standard error of its
# process or of the processes it starts. Wine writes its own lines there, outside every pipe
# that a Windows program can read, so the program cannot check this itself.
# Usage: CheckQuietStderr.sh <wine-run> <program> [arguments...]
set -u
runner="$1"
shift
err=$(mktemp)
# Removed however the script ends.
trap 'rm -f "$err"' EXIT
trap 'exit 1' INT TERM HUP
"$runner" "$@" 2>"$err"
status=$?
if [ -s "$err" ]; then
  echo "standard error was not empty:"
  cat "$err"
  status=1
fi
exit "$status"
