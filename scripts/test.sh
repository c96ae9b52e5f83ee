#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" --tests
bash "$root/scripts/build.sh"

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true   # a fresh server whose services hold no old pipes
# A server started from here keeps this shell's limit of open files, where Wine raises its own
# programs' limit to the hard one; this one server holds the files of every test program.
ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true
wineserver -p                      # one server for all test programs
trap 'wineserver -k 2>/dev/null || true' EXIT
# Start the prefix's background services now, detached from the test runner's output pipes:
# started from inside a test they would keep its pipes open and the runner would wait forever.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
