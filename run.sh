#!/usr/bin/env bash
# Installs what is missing, builds the program, lays out its folder build/Korvex/ and starts bot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
cmake --install "$root/build/release" --prefix "$root/build/Korvex" >/dev/null
# The base database an installation starts with; bot brings it up to date on its first start.
if [[ ! -f "$root/build/Korvex/TRADEBD.FDB" ]]; then
  "$root/build/release/tools/basedb/basedb" "$root/build/Korvex/TRADEBD.FDB"
fi
exec "$root/build/Korvex/bot" "$@"
