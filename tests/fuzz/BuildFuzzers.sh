#!/bin/sh
# Builds the fuzzers natively into FOLDER and writes their seed corpus there.
# usage: BuildFuzzers.sh SOURCE_FOLDER FOLDER
set -eu
source="$1"
build="$2"
if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz: clang++-14 is not installed (scripts/setup.sh --tests installs clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi
# The cross build's environment must not reach this native one.
unset CC CXX CFLAGS CXXFLAGS LDFLAGS
cmake -S "$source/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" >>"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }
rm -rf "$build/seeds"
"$build/fuzz_seeds" "$build/seeds"
