#!/bin/sh
# Runs one fuzzer for SECONDS from its seeds (or for RUNS executions when RUNS is given), keeping
# the inputs it finds in a corpus of the build folder; a finding fails with the fuzzer's report
# and the input saved beside it.
# usage: RunFuzzer.sh FOLDER NAME SECONDS [RUNS]
set -eu
build="$1"
name="$2"
seconds="$3"
runs="${4:--1}"
corpus="$build/corpus/$name"
mkdir -p "$corpus" "$build/findings"
exec "$build/${name}_fuzzer" -max_total_time="$seconds" -runs="$runs" -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$build/findings/$name-" "$corpus" "$build/seeds/$name"
