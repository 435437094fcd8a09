#!/usr/bin/env bash
# Zembrix for Windows, built and checked here: Qt for Windows from Debian's source (cached after the first build),
# the cross build, its tests under Wine, the installer and the zip, and both packages checked under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
timeout 7200 bash scripts/build-windows.sh
