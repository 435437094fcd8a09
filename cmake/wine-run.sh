#!/bin/sh
# Runs a Windows program of the cross build under Wine: CTest runs every test this way (the build's
# CMAKE_CROSSCOMPILING_EMULATOR), and it serves by hand too:  cmake/wine-run.sh <prefix> <program.exe> [arguments]
# The programs run in a Wine prefix of the build's own (<prefix>, or ZEMBRIX_WINEPREFIX), made on first use, so
# that neither the user's prefix nor one test's leftovers touch another build. Wine itself stays quiet
# (WINEDEBUG=-all unless set), a crash ends the program at once instead of waiting in Wine's debugger, and the
# prefix gets no menu entries or .NET and browser prompts. No display: the tests use Qt's minimal platform; set
# ZEMBRIX_WINE_DISPLAY to show windows on an X display (Qt's windows platform).
set -eu
prefix=${ZEMBRIX_WINEPREFIX:-$1}
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset WAYLAND_DISPLAY
if [ -n "${ZEMBRIX_WINE_DISPLAY:-}" ]; then
    export DISPLAY="$ZEMBRIX_WINE_DISPLAY"
else
    unset DISPLAY
fi
wine=${ZEMBRIX_WINE:-wine}
# Wine keeps the QT_* variables from Windows programs (they are meant for the host's Qt) and hands on WINEQT_* as
# QT_* instead: a test's own (its platform, where its output goes) are passed on that way.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$name=\"\${$name}\""
done

# Tests start in parallel: one of them makes the prefix, the others wait for it (-o: what it starts does not
# inherit the lock).
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    flock -o "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot --init; wineserver -w; }' \
        sh "$wine" </dev/null >/dev/null 2>&1
fi

# Wine's server and the background programs that Windows programs start (services.exe, explorer.exe for the first
# window, and the like) inherit the program's output and keep it open long after the program has ended. Unless the
# output is a terminal, the program writes into files of its own, passed on once it has ended, so that a caller that
# reads the output to its end (CTest does) is not kept waiting.
if [ -t 1 ] && [ -t 2 ]; then
    exec "$wine" "$@"
fi
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
status=0
"$wine" "$@" >"$output/out" 2>"$output/err" || status=$?
cat "$output/out"
cat "$output/err" >&2
exit "$status"
