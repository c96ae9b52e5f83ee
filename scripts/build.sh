#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into ./build, and prepares the
# build's own 32-bit Wine prefix. Used by run.sh and test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

mkdir -p "$build"
log="$build/build.log"
# Quiet on success; the whole log on failure.
run_logged() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build: failed: $*" >&2
    exit 1
  fi
}
if [ ! -f "$build/CMakeCache.txt" ]; then
  run_logged cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
             -DCMAKE_BUILD_TYPE=Release
fi
run_logged cmake --build "$build" -j "$(nproc)"

# The prefix lives inside the build tree, so that nothing touches the user's own prefix.
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "build: creating the Wine prefix $WINEPREFIX" >&2
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
