#!/usr/bin/env bash
# Zembrix for Windows, built and checked here: Qt for Windows from Debian's source (cached after the first build),
# the cross build, its tests under Wine, the installer and the zip, and both packages checked under Wine.
# Not one of the test command's checks: with the whole of Qt built from source first it does not fit CI's 90 minutes
# beside the rest; the test command runs its part without the window instead (scripts/checks/45-windows-core.sh).
# Where Qt for Windows stays cached between runs (ZEMBRIX_QT_CACHE), this check costs the Zembrix part alone
# (docs/windows.md).
#   ZEMBRIX_WINDOWS_CHECK_TIMEOUT  seconds this check may take (default 3300)
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${ZEMBRIX_WINDOWS_CHECK_TIMEOUT:-3300}
status=0
timeout "$limit" bash scripts/build-windows.sh || status=$?
if [ "$status" -eq 124 ]; then
    echo "windows check: stopped after $limit s (keep Qt for Windows cached between runs: ZEMBRIX_QT_CACHE)" >&2
fi
exit "$status"
