#!/usr/bin/env bash
# Installs what is missing, builds the program, lays out its folder build/Korvex/ and starts bot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
cmake --install "$root/build/release" --prefix "$root/build/Korvex" >/dev/null
exec "$root/build/Korvex/bot" "$@"
