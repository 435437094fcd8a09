#!/usr/bin/env bash
# Builds Zembrix and starts it, ready for a print run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --gui
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zembrix
exec build/default/bin/zembrix "$@"
