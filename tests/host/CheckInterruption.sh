#!/bin/sh
# Interrupts a real collection with SIGINT, as a shell's Ctrl-C does, once in a worker and once
# in one process: the host must exit with 130 and one line, leave no output file (and an
# existing one as it was), and leave no worker process behind. SIGTERM and SIGKILL (what a
# service manager or timeout sends) end a Win32 program under Wine before it can see them: no
# line then, but no temporary file is left either, and no worker.
# Usage: CheckInterruption.sh <wine-run> <veldrask-host.exe>
set -u
[ -n "${CHECK_TRACE:-}" ] && set -x
runner="$1"
host="$2"
dir=$(mktemp -d)
# Removed however the script ends.
trap 'rm -rf "$dir"' EXIT
trap 'exit 1' INT TERM HUP
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Workers of this build's host only (other checkouts may run theirs): its path as Wine shows it.
windows_host="Z:$(printf '%s' "$host" | sed 's|/|\\|g') worker"
workers() { ps -eo pid=,args= | HOST="$windows_host" awk 'index($0, ENVIRON["HOST"]) && !/awk/ {print $1}' | sort; }

for run in worker:INT in-process:INT worker:TERM worker:KILL in-process:KILL; do
  mode=${run%:*}
  signal=${run#*:}
  case $signal in
    INT) expected=130 ;;
    TERM) expected=143 ;;
    KILL) expected=137 ;;
  esac
  extra=""
  [ "$mode" = in-process ] && extra="--in-process"
  printf 'earlier result\n' >"$dir/kept.json"
  for target in new.json kept.json; do
    workers >"$dir/before"
    # The module pauses 500 ms before the collection and before each category: seven seconds
    # in all, long enough to be interrupted in the middle.
    VELDRASK_PAUSE_MS=500 "$runner" "$host" collect --format json $extra --output "Z:$dir/$target" \
      >"$dir/out" 2>"$dir/err" &
    shell=$!
    sleep 2
    pid=$(pgrep -n -f "output Z:$dir/$target")
    if [ -z "$pid" ]; then
      fail "$mode $target: the host is not running"
      wait "$shell"
      continue
    fi
    # The result's temporary file is there while the run collects.
    ls "$dir/$target".*.tmp >/dev/null 2>&1 || fail "$mode $signal $target: no temporary file while collecting"
    kill -"$signal" "$pid"
    wait "$shell"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$mode $signal $target: exit code $status, not $expected"
    if [ "$signal" = INT ]; then
      [ "$(tail -n 1 "$dir/err")" = "veldrask-host: interrupted" ] ||
        fail "$mode $target: last line: $(tail -n 1 "$dir/err")"
    fi
    [ -s "$dir/out" ] && fail "$mode $signal $target: standard output was written"
    sleep 1
    # Workers of runs that ended just before may still be ending; none may be new.
    left=$(workers | comm -23 - "$dir/before")
    [ -z "$left" ] || fail "$mode $target: a worker process is left: $left"
  done
  [ -e "$dir/new.json" ] && fail "$mode $signal: an output file was created"
  [ "$(cat "$dir/kept.json")" = "earlier result" ] || fail "$mode $signal: the existing output file was changed"
  leftovers=$(ls "$dir" | grep -v -x -e out -e err -e before -e kept.json)
  [ -z "$leftovers" ] || fail "$mode $signal: files left: $leftovers"
done
exit "$failed"
