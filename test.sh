#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and the sanitizers, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$root/scripts/install-deps.sh" --test
bash "$root/scripts/build.sh" test
# Leak checks stay on for our code; the Firebird client libraries keep allocations of their first attach for good.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The sanitizer's record of dynamic TLS blocks can hold a stale entry once libraries loaded at run time (the
# Firebird engine, GStreamer) used their thread-local storage; the leak check at exit then crashes on it.
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$root/build/test"
ctest --output-on-failure --parallel "$(nproc)"
