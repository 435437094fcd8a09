#!/usr/bin/env bash
# Installs what building and testing Zembrix needs on Debian, only when something is missing.
#   (no option)  building and the headless tests: scripts/deps/build.list
#   --gui        also what a real display needs: scripts/deps/gui.list
#   --test       also what the further checks need: every scripts/deps/test-*.list
#   --windows    also what the Windows build and its checks need: scripts/deps/test-windows.list
# A list holds one Debian package a line; "#" starts a comment.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lists=("$here/deps/build.list")
for option in "$@"; do
    case "$option" in
        --gui) lists+=("$here/deps/gui.list") ;;
        --test) lists+=("$here/deps/gui.list" "$here"/deps/test-*.list) ;;
        --windows) lists+=("$here/deps/test-windows.list") ;;
        *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done
packages=()
for list in "${lists[@]}"; do
    [ -f "$list" ] || continue
    while read -r line; do
        line="${line%%#*}"
        for p in $line; do packages+=("$p"); done
    done <"$list"
done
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
