#!/bin/sh
# The agent as a service under the Service Control Manager, in a Wine prefix of the test's own
# (a service installed there starts with that prefix's every server, so it must never be the
# build's): installed, started, found running, told that its configuration changed, stopped
# within 10 s while an add-on entry sleeps, refused when its configuration file is bad, and
# uninstalled; and the foreground agent interrupted as collect is. Ends the prefix's server and
# removes everything it made, also when it fails.
# Usage: CheckAgentService.sh <folder of veldrask-host.exe and the test add-ons>
set -u
[ -n "${CHECK_TRACE:-}" ] && set -x
bin="$1"
work=$(mktemp -d /tmp/veldrask-service-test.XXXXXX)
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
service=veldrask-test
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

windows() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }
host() { wine "$bin/veldrask-host.exe" "$@" </dev/null; }
# What sc query says (its lines end in CR LF).
query() { wine sc query "$service" </dev/null 2>/dev/null | tr -d '\r'; }
state() { query | awk '$1 == "STATE" {print $4}'; }
exit_codes() { query | awk '$1 ~ /EXIT_CODE/ {printf "%s ", $3}'; }
# Waits up to $2 tenths of a second until state is $1; prints how many tenths it took.
wait_state() {
  tenths=0
  while [ "$(state)" != "$1" ] && [ "$tenths" -lt "$2" ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  echo "$tenths"
}
# Runs the command after $1 every tenth of a second, up to $1 times, until it succeeds.
within() {
  tries="$1"
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
log_holds() { grep -q -F -- "$1" "$work/agent.log" 2>/dev/null; }
# Waits up to 30 s until the agent's log holds $1.
wait_log() {
  within 300 log_holds "$1" && return 0
  fail "the log never said: $1"
  return 1
}
windows_host="$(windows "$bin/veldrask-host.exe")"
# Processes of this prefix (other tests run the same host in theirs) whose command line holds $1.
processes() {
  for pid in $(ps -eo pid=,args= | HOST="$1" awk 'index($0, ENVIRON["HOST"]) && $2 != "wine" && !/awk/ {print $1}'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q -x -F "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
workers() { processes "$windows_host worker"; }
no_worker() { [ -z "$(workers)" ]; }
some_worker() { [ -n "$(workers)" ]; }
# Waits up to 10 s until no worker is left.
no_worker_left() { within 100 no_worker || fail "$1: a worker is left"; }
# Waits up to 30 s until a worker runs.
wait_worker() { within 300 some_worker || fail "no worker started"; }
no_temporary_files() {
  left=$(find "$work" -path "$work/prefix" -prune -o -name '*.tmp' -print)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}

wineboot -i >/dev/null 2>&1
wineserver -w
ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true   # as Wine raises it for the servers it starts
wineserver -p
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

# The add-ons: one that answers at once (Windows), one that sleeps (Others).
addons='HKLM\SOFTWARE\ORVANE\Sorvelin\AddOnInfo'
wine reg add "$addons\\basic" /v DLLName /d "$(windows "$bin/host_addon_basic.dll")" /f >/dev/null 2>&1
wine reg add "$addons\\basic\\windows" /v EntryClass /d Windows /f >/dev/null 2>&1
wine reg add "$addons\\basic\\windows" /v EntryName /d HostWindows /f >/dev/null 2>&1
wine reg add "$addons\\faulty" /v DLLName /d "$(windows "$bin/host_addon_faulty.dll")" /f >/dev/null 2>&1
wine reg add "$addons\\faulty\\sleeps" /v EntryClass /d Others /f >/dev/null 2>&1
wine reg add "$addons\\faulty\\sleeps" /v EntryName /d FaultSleepForever /f >/dev/null 2>&1

quick='{"name": "quick", "categories": ["Windows"], "interval": "1h",
        "outputs": {"textfile": {"folder": "textfile"}, "jsonLines": {"file": "quick.jsonl"}}}'
sleepy='{"name": "sleepy", "categories": ["Others"], "interval": "1h", "entryTimeout": "10m",
         "outputs": {"jsonLines": {"file": "sleepy.jsonl"}}}'
configure() { printf '{"stateFolder": "state", "log": {"file": "agent.log"}, "schedules": [%s]}\n' "$1" >"$work/agent.json"; }
config="$(windows "$work/agent.json")"

# The foreground agent, interrupted while an entry sleeps: exit 130 and one line, its log says
# so, no worker and no temporary file left.
configure "$sleepy"
wine "$bin/veldrask-host.exe" agent --config "$config" --quiet </dev/null >"$work/out" 2>"$work/err" &
shell=$!
wait_worker
sleep 1
# Wine shows the program that it was asked to start as it was named.
agent=$(processes "$bin/veldrask-host.exe agent --config" | head -n 1)
if [ -n "$agent" ]; then
  kill -INT $agent
else
  fail "foreground: the agent is not running"
  kill "$shell"
fi
wait "$shell"
status=$?
[ "$status" -eq 130 ] || fail "foreground: exit code $status, not 130"
[ "$(cat "$work/err")" = "veldrask-host: interrupted" ] || fail "foreground: standard error: $(cat "$work/err")"
[ "$(tail -n 1 "$work/agent.log" | cut -d' ' -f2-)" = "stop: interrupted (Ctrl-C or the console closing)" ] ||
  fail "foreground: last log line: $(tail -n 1 "$work/agent.log")"
no_worker_left foreground
[ -s "$work/sleepy.jsonl" ] && fail "foreground: lines of the run that was ended were written"
no_temporary_files foreground
rm -rf "$work/state" "$work/agent.log" "$work/out" "$work/err"

# Not started by the service control manager: said, exit 1.
configure "$quick"
message=$(host agent --config "$config" --service "$service" 2>&1)
[ $? -eq 1 ] || fail "agent --service outside the manager: not exit code 1"
case "$message" in
  "veldrask-host: not started by the service control manager"*) ;;
  *) fail "agent --service outside the manager said: $message" ;;
esac

# Install: refused for a configuration file that does not exist, then done, then refused again.
host service install --config "$(windows "$work/none.json")" --name "$service" >/dev/null 2>&1
[ $? -eq 2 ] || fail "install with a missing configuration: not exit code 2"
[ -z "$(state)" ] || fail "a service was installed with a missing configuration"
out=$(host service install --config "$config" --name "$service" 2>&1)
[ $? -eq 0 ] || fail "install: $out"
again=$(host service install --config "$config" --name "$service" 2>&1)
[ $? -eq 1 ] || fail "second install: not exit code 1"
[ "$again" = "veldrask-host: the service $service is installed already" ] || fail "second install said: $again"

# Started, running, and its first run written.
wine sc start "$service" </dev/null >/dev/null 2>&1
[ "$(wait_state RUNNING 100)" -lt 100 ] || fail "the service is not running: $(state)"
wait_log "schedule quick: run success"
[ -s "$work/textfile/veldrask-quick.prom" ] || fail "no textfile"
[ "$(grep -c '"type": "summary"' "$work/quick.jsonl")" -eq 1 ] || fail "quick.jsonl holds no collection"

# Told that its configuration changed: the new schedule runs at once; stopped while its entry
# sleeps, within 10 s, with exit code 0.
configure "$quick, $sleepy"
wine "$bin/agent_service_paramchange.exe" "$service" </dev/null || fail "paramchange was not taken"
wait_log "configuration taken (the service was told the configuration changed)"
wait_worker
sleep 2
[ "$(state)" = RUNNING ] || fail "the service ended while the entry sleeps: $(state)"
wine sc stop "$service" </dev/null >/dev/null 2>&1
tenths=$(wait_state STOPPED 100)
[ "$tenths" -lt 100 ] || fail "the service did not stop within 10 s: $(state)"
echo "stopped in $tenths tenths of a second"
[ "$(exit_codes)" = "0 0 " ] || fail "stopped with exit codes $(exit_codes)"
[ "$(tail -n 1 "$work/agent.log" | cut -d' ' -f2-)" = "stop: asked by the service control manager" ] ||
  fail "last log line: $(tail -n 1 "$work/agent.log")"
no_worker_left "after the stop"
[ -s "$work/sleepy.jsonl" ] && fail "lines of the run that was stopped were written"
no_temporary_files service

# A configuration file that cannot be used keeps it from starting: exit code 1066 (a code of
# the service's own) and 2.
printf '{"stateFolder": "state", "schedules": []}\n' >"$work/agent.json"
wine sc start "$service" </dev/null >/dev/null 2>&1
[ "$(wait_state STOPPED 100)" -lt 100 ] || fail "the service with a bad configuration did not stop"
[ "$(exit_codes)" = "1066 2 " ] || fail "refused with exit codes $(exit_codes), not 1066 2"

# Uninstalled; a second time it is not there.
out=$(host service uninstall --name "$service" 2>&1)
[ $? -eq 0 ] || fail "uninstall: $out"
[ "$out" = "removed the service $service" ] || fail "uninstall said: $out"
[ -z "$(state)" ] || fail "the service is still there: $(state)"
again=$(host service uninstall --name "$service" 2>&1)
[ $? -eq 1 ] || fail "second uninstall: not exit code 1"
[ "$again" = "veldrask-host: the service $service is not installed" ] || fail "second uninstall said: $again"
exit "$failed"
