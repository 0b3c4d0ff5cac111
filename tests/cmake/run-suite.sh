#!/usr/bin/env bash
# Runs one suite of a test program for ctest. It passes only when the program exits with status 0 and its summary
# says that all of the suite's tests ran: a crash after the summary (a leak report, a destructor) fails it, and so
# does a test that ended the process early with status 0, which would leave the tests after it unrun.
# usage: run-suite.sh TEST_COUNT PROGRAM ARGUMENT...
set -u
count=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]]; then
  echo "run-suite: the test program ended with status $status"
  exit "$status"
fi
if [[ $count -eq 1 ]]; then
  summary="[==========] 1 test from 1 test suite ran."
else
  summary="[==========] $count tests from 1 test suite ran."
fi
if ! grep -qF -- "$summary" "$log"; then
  echo "run-suite: no summary \"$summary\": the program ended before all of the suite's tests ran"
  exit 1
fi
