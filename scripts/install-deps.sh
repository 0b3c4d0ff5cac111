#!/usr/bin/env bash
# Installs the Debian packages the build, the program and (with --test) the tests need.
# Runs apt-get only when something is missing, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libxlsxwriter-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev cmake ninja-build ccache pkg-config g++ lld fonts-dejavu-core
  python3 python3-websocket iputils-ping ca-certificates openssl
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-translations-l10n
)
# Test-only peers: SOCKS daemons that the proxy tests start on loopback, a sound server with a null sink for the
# sound tests, a headless browser for screenshots of the status page, a virtual screen with a window manager (and the
# tool that reads its stacking) for the window-manager test, and the trial script's window finder and screenshot tool
# (scripts/try-as-shipped.sh). Never on a user's machine.
test_packages=(microsocks dante-server pulseaudio chromium xvfb openbox x11-utils xdotool imagemagick)

if [[ "${1:-}" == "--test" ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
# dante-server's post-install tries to start a system daemon; on a machine without systemd that fails harmlessly,
# so a policy file keeps apt from starting services at all while we install.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [[ ! -e $policy && $(id -u) -eq 0 ]]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && created_policy=1
fi
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
if ((created_policy)); then
  rm -f "$policy"
fi
