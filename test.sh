#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and the sanitizers, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$root/scripts/install-deps.sh" --test
bash "$root/scripts/build.sh" test
# Leak checks stay on for our code; the Firebird client libraries keep allocations of their first attach for good.
# Matching those against the suppressions by name read the sanitizer library's debug information in every test
# that attached a database (0.7 s a test); the suppressions name modules only, so the stacks stay unsymbolized at
# run time and a failed run's sanitizer reports are symbolized below instead.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:symbolize=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The sanitizer's record of dynamic TLS blocks can hold a stale entry once libraries loaded at run time (the
# Firebird engine, GStreamer) used their thread-local storage; the leak check at exit then crashes on it.
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$root/build/test"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ctest --output-on-failure --parallel "$(nproc)" 2>&1 | tee "$log"; then
  exit 0
fi
# The failed tests' sanitizer reports again, with function names and source lines.
if grep -q "^ *#[0-9]* 0x[0-9a-f]*  (" "$log" && command -v asan_symbolize >/dev/null; then
  echo "---- sanitizer reports of the failed tests, symbolized ----"
  asan_symbolize -d < "$log" | sed -n '/ERROR: \(Address\|Leak\)Sanitizer\|runtime error:/,/^SUMMARY:/p'
fi
exit 1
