#!/usr/bin/env bash
# Runs one benchmark program briefly for ctest. It passes only when the program exits with status 0 and its own end
# is there: a Google Benchmark program's JSON report complete (its reporter closes the file once every benchmark ran),
# or, for a program with a main of its own, the line it prints last. A process that ended early with status 0 fails.
# usage: run-bench.sh json PROGRAM ARGUMENT...
#        run-bench.sh line LAST-LINE PROGRAM ARGUMENT...
set -u
mode=$1
shift
last=
if [[ $mode == line ]]; then
  last=$1
  shift
fi
log=$(mktemp)
report=$(mktemp)
trap 'rm -f "$log" "$report"' EXIT
if [[ $mode == json ]]; then
  "$@" "--benchmark_out=$report" --benchmark_out_format=json 2>&1 | tee "$log"
else
  "$@" 2>&1 | tee "$log"
fi
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]]; then
  echo "run-bench: the benchmark program ended with status $status"
  exit "$status"
fi
if [[ $mode == json ]]; then
  if ! python3 -c 'import json, sys
try:
    runs = json.load(open(sys.argv[1])).get("benchmarks", [])
except ValueError:
    sys.exit(1)
sys.exit(0 if runs and not any(r.get("error_occurred") for r in runs) else 1)' "$report"; then
    echo "run-bench: no complete report: the program ended before its benchmarks ran, or one gave up with an error"
    exit 1
  fi
elif ! grep -qxF -- "$last" "$log"; then
  echo "run-bench: no last line \"$last\": the program ended before its end"
  exit 1
fi
