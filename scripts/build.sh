#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh test      Debug, warnings as errors, AddressSanitizer + UBSan   -> build/test
#   scripts/build.sh release   Release, no tests or benchmarks                       -> build/release
#   scripts/build.sh trial     Release with the window driver compiled in (the tests' switches, off unless set)
#                              -> build/release-driver; `scripts/build.sh trial bot Velmora Ostrelle basedb` is what
#                              scripts/try-as-shipped.sh --tree build/release-driver --driver lays out
# Targets after the kind build only those (scripts/build.sh test fake_exchange).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: scripts/build.sh test|release|trial [target...]}
shift
targets=("$@")

case "$kind" in
  test)
    dir="$root/build/test"
    options=(-DCMAKE_BUILD_TYPE=Debug -DKORVEX_WERROR=ON -DKORVEX_SANITIZE=ON -DKORVEX_TESTS=ON -DKORVEX_BENCH=ON)
    ;;
  release)
    dir="$root/build/release"
    options=(-DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF -DKORVEX_BENCH=OFF)
    ;;
  trial)
    dir="$root/build/release-driver"
    options=(-DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=ON -DKORVEX_BENCH=OFF)
    ;;
  *)
    echo "unknown build kind: $kind" >&2
    exit 2
    ;;
esac

if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$root" -B "$dir" -G Ninja "${options[@]}"
fi
if ((${#targets[@]})); then
  cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" --parallel "$(nproc)"
fi
