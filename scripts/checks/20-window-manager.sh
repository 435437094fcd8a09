#!/usr/bin/env bash
# The real program under a real window manager (Xvfb and openbox): where its window appears and what it
# writes back, start after start, and what the window manager offers for the Options dialog.
set -euo pipefail
cmake --build --preset default --target zembrix >/dev/null
timeout 600 bash tests/wm/tst_windowmanager.sh build/default/bin/zembrix
