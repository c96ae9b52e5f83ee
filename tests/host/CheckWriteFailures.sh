#!/bin/sh
# Every write of the host is checked: a full device as standard output, as the output file or
# as the log gives exit code 1 and the system's reason, and an output folder that does not
# exist is refused with exit code 2 before anything is collected.
# Usage: CheckWriteFailures.sh <wine-run> <veldrask-host.exe>
set -u
runner="$1"
host="$2"
dir=$(mktemp -d)
# Removed however the script ends.
trap 'rm -rf "$dir"' EXIT
trap 'exit 1' INT TERM HUP
failed=0
export VELDRASK_PAUSE_MS=0

# expect LABEL STATUS TEXT COMMAND...: the command's exit code and the start of its last line
# of standard error.
expect() {
  label="$1" want="$2" text="$3"
  shift 3
  "$@" 2>"$dir/err"
  status=$?
  last=$(tail -n 1 "$dir/err")
  if [ "$status" -ne "$want" ]; then
    echo "FAILED: $label: exit code $status, not $want ($last)"
    failed=1
  fi
  case "$last" in
    "$text"*) ;;
    *) echo "FAILED: $label: standard error ends with '$last', not '$text...'"; failed=1 ;;
  esac
}

"$runner" "$host" collect --categories Windows --format archive --output "Z:$dir/result.vla" --quiet 2>/dev/null
full="(code 112)"
expect "collect to a full standard output" 1 "veldrask-host: cannot write standard output: " \
  "$runner" "$host" collect --categories Windows --quiet >/dev/full
grep -q -F "$full" "$dir/err" || { echo "FAILED: no reason given: $(cat "$dir/err")"; failed=1; }
expect "dump to a full standard output" 1 "veldrask-host: cannot write standard output: " \
  "$runner" "$host" dump "Z:$dir/result.vla" >/dev/full
expect "version to a full standard output" 1 "veldrask-host: cannot write standard output: " \
  "$runner" "$host" version >/dev/full
expect "collect to a full output device" 1 "veldrask-host: cannot write Z:/dev/full: " \
  "$runner" "$host" collect --categories Windows --quiet --output Z:/dev/full
expect "a log on a full device" 1 "veldrask-host: cannot write Z:/dev/full: " \
  "$runner" "$host" collect --categories Windows --quiet --log Z:/dev/full --output "Z:$dir/r.json"
grep -q "log written" "$dir/err" && { echo "FAILED: a log that was not written is said to be"; failed=1; }
started=$(date +%s)
expect "an output folder that does not exist" 2 "veldrask-host: cannot write Z:$dir/missing/r.json: " \
  "$runner" "$host" collect --output "Z:$dir/missing/r.json"
[ $(( $(date +%s) - started )) -le 2 ] || { echo "FAILED: the missing folder was noticed late"; failed=1; }
[ -e "$dir/missing" ] && { echo "FAILED: the missing folder was created"; failed=1; }
exit "$failed"
