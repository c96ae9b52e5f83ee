#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into ./build, and prepares the
# build's own 32-bit Wine prefix. Used by run.sh and test.sh.
# A stamp in the build folder, taken when a build began that then succeeded, marks the build up
# to date: while no file of the source tree is newer than it (a changed, added or removed file
# makes its folder newer too) and the build's programs and prefix are there, nothing is built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stamp="$build/.build.stamp"
up_to_date() {
  [ -f "$stamp" ] && [ -f "$build/CMakeCache.txt" ] && [ -f "$build/bin/veldrask-host.exe" ] &&
    [ -f "$build/bin/VELDRASK.dll" ] && [ -f "$WINEPREFIX/system.reg" ] &&
    [ -z "$(find "$root" \( -path "$build" -o -path "$root/.git" \) -prune -o -newer "$stamp" -print -quit)" ]
}
if up_to_date; then exit 0; fi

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
# What the first build costs here: about 500 s of processor time, shared by the processors.
first_build_estimate() {
  local seconds=$((15 + 600 / $(nproc)))
  if [ "$seconds" -lt 90 ]; then echo "about a minute"; else echo "about $(((seconds + 30) / 60)) minutes"; fi
}
touch "$stamp.new"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "build: configuring $build" >&2
  run_logged cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
             -DCMAKE_BUILD_TYPE=Release
fi
if [ ! -f "$build/bin/veldrask-host.exe" ]; then
  echo "build: compiling the module, the host, the samples, the tests and the benchmark into $build" \
       "($(first_build_estimate) with $(nproc) processors; later builds compile only what changed)" >&2
else
  echo "build: compiling what changed into $build" >&2
fi
run_logged cmake --build "$build" -j "$(nproc)"

# The prefix lives inside the build tree, so that nothing touches the user's own prefix.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "build: creating the Wine prefix $WINEPREFIX (once, some seconds)" >&2
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
mv "$stamp.new" "$stamp"
