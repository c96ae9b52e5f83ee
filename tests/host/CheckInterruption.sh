#!/bin/sh
# Interrupts a real collection with SIGINT, as a shell's Ctrl-C does, once in a worker and once
# in one process: the host must exit with 130 and one line, leave no output file (and an
# existing one as it was), and leave no worker process behind.
# Usage: CheckInterruption.sh <wine-run> <veldrask-host.exe>
set -u
[ -n "${CHECK_TRACE:-}" ] && set -x
runner="$1"
host="$2"
dir=$(mktemp -d)
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Workers of this build's host only (other checkouts may run theirs): its path as Wine shows it.
windows_host="Z:$(printf '%s' "$host" | sed 's|/|\\|g') worker"
workers() { ps -eo pid=,args= | HOST="$windows_host" awk 'index($0, ENVIRON["HOST"]) && !/awk/ {print $1}' | sort; }

for mode in worker in-process; do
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
    kill -INT "$pid"
    wait "$shell"
    status=$?
    [ "$status" -eq 130 ] || fail "$mode $target: exit code $status, not 130"
    [ "$(tail -n 1 "$dir/err")" = "veldrask-host: interrupted" ] || fail "$mode $target: last line: $(tail -n 1 "$dir/err")"
    [ -s "$dir/out" ] && fail "$mode $target: standard output was written"
    sleep 1
    # Workers of runs that ended just before may still be ending; none may be new.
    left=$(workers | comm -23 - "$dir/before")
    [ -z "$left" ] || fail "$mode $target: a worker process is left: $left"
  done
  [ -e "$dir/new.json" ] && fail "$mode: an output file was created"
  [ "$(cat "$dir/kept.json")" = "earlier result" ] || fail "$mode: the existing output file was changed"
  leftovers=$(ls "$dir" | grep -v -x -e out -e err -e before -e kept.json)
  [ -z "$leftovers" ] || fail "$mode: files left: $leftovers"
done
rm -rf "$dir"
exit "$failed"
