#!/usr/bin/env bash
# Builds Zembrix and starts it, ready for a print run: the first time, the program folder gets the stand-in
# compiler, sample packages and settings naming both (scripts/prepare-program-folder.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --gui
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zembrix quarvel_standin
bash scripts/prepare-program-folder.sh build/default/bin
exec build/default/bin/zembrix "$@"
