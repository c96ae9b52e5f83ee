#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test: the i386 architecture, the mingw-w64 i686
# cross compiler (posix threads), 32-bit Wine, CMake, GoogleTest sources, the JSON and
# command-line libraries and the locale sources (a test compiles ja_JP.UTF-8 into the build tree).
# Idempotent: installs only what is missing. What apt-get says goes to standard error, so that
# the main job's standard output stays the result.
# With --tests (test.sh passes it) also the servers and tools that only the tests need:
# PostgreSQL with Python's psycopg2 for the fleet database, promtool (prometheus) and
# prometheus-node-exporter for the metrics, procps (ps, pgrep) for the interruption test, clang-14
# with its runtime libraries (libFuzzer and the sanitizers) for the fuzzers. The main job needs
# none of them.
# A stamp in the build folder marks a check that found everything: while it is newer than this
# script and than the package database, nothing is checked again (a no-op costs a few ms).
set -euo pipefail
tests=""
if [ "${1:-}" = "--tests" ]; then tests=1; fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"
stamp="$build/.setup${tests:+-tests}.stamp"
newer_than_all() {
  local file
  [ -f "$1" ] || return 1
  for file in "${BASH_SOURCE[0]}" /var/lib/dpkg/status /var/lib/dpkg/arch; do
    if [ -e "$file" ] && ! [ "$1" -nt "$file" ]; then return 1; fi
  done
}
if newer_than_all "$stamp"; then exit 0; fi

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  FORCE_UPDATE=1
fi

for p in cmake make g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 googletest \
         nlohmann-json3-dev libcli11-dev python3 locales; do
  have_pkg "$p" || need+=("$p")
done
if [ -n "$tests" ]; then
  for p in postgresql python3-psycopg2 prometheus prometheus-node-exporter procps clang-14 libclang-rt-14-dev; do
    have_pkg "$p" || need+=("$p")
  done
fi

if [ "${#need[@]}" -gt 0 ] || [ -n "${FORCE_UPDATE:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q >&2
  if [ "${#need[@]}" -gt 0 ]; then
    echo "setup: installing ${need[*]} (this takes a few minutes)" >&2
    $SUDO apt-get install -y -q --no-install-recommends "${need[@]}" >&2
  fi
fi
mkdir -p "$build"
touch "$stamp"
