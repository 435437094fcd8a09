#!/usr/bin/env bash
# Installs what building and testing Zembrix needs on Debian, only when something is missing.
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl1-mesa-dev fonts-liberation fonts-dejavu-core)
if [ "${1:-}" = "--gui" ]; then
    packages+=(libxcb-cursor0 libxkbcommon-x11-0)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
