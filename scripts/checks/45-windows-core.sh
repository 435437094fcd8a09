#!/usr/bin/env bash
# Zembrix for Windows without its window, on every change: Qt Core and Qt Test cross-built for Windows from
# Debian's source (kept in the Qt cache, built first on a fresh machine), the core library, the batch command
# zembrix-cli.exe, the stand-in and their tests, built with MinGW-w64 and run under Wine. The whole Windows build
# (the window, its tests, the installer and the zip) needs the whole of Qt for Windows, which a fresh machine cannot
# build within CI's time beside everything else: it is scripts/check-windows.sh (docs/windows.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/build-windows.sh --core
