#!/usr/bin/env bash
# Readies a program folder for a first try of Zembrix: a compiler in a folder of its own, a folder of sample
# packages, and settings naming both. The compiler is the stand-in built with the project (tools/README.md), put
# where a user would put the real one; Zembrix itself knows nothing of it. Each piece is made only when it is
# missing, so a second run, or settings changed in Zembrix, are left alone.
#
# Usage: scripts/prepare-program-folder.sh [program folder]   (default: build/default/bin)
# A Windows build's folder (build/windows/bin, run under Wine) gets the Windows stand-in and Windows paths, which
# reach the Linux folders through Wine's drive Z:.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/default/bin}" && pwd)"
compiler="$bin/Compiler"
samples="$bin/Samples"
standin="$bin/zembrix-standin-compiler"
native() { echo "$1/"; }
if [ -f "$bin/zembrix.exe" ]; then
    standin="$bin/zembrix-standin-compiler.exe"
    native() { echo "Z:${1//\//\\}\\"; }
fi

if [ ! -e "$compiler/quarvel.exe" ]; then
    mkdir -p "$compiler"
    cp "$standin" "$compiler/quarvel.exe"
    echo "Compiler: the stand-in compiler, copied to $compiler/quarvel.exe"
fi
if [ ! -e "$samples" ]; then
    cp -R "$root/tools/samples" "$samples"
    echo "Sample packages (four of them broken): $samples"
fi
if [ ! -e "$bin/Zembrix.ini" ]; then
    # The settings file's own form: sorted name=value lines ending in CR LF; folders end in a separator.
    printf 'IncludeSubfolders=True\r\nPath=%s\r\nquarVelPath=%s\r\n' "$(native "$samples")" "$(native "$compiler")" \
        >"$bin/Zembrix.ini"
    echo "Settings: $bin/Zembrix.ini names the compiler and sample folders"
fi
