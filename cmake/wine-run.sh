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

# Tests start in parallel: one of them makes the prefix, the others wait for it.
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot --init >/dev/null 2>&1; wineserver -w; }' \
        sh "$wine"
fi
exec "$wine" "$@"
