#!/usr/bin/env bash
# Checks the Windows packages as a user would meet them, under Wine on a virtual X server, in a Wine prefix of
# its own (a fresh "machine"):
#   the installer: a silent install (/S) under Program Files with its Start-menu entry and uninstaller, the
#   batch command answering on its console; the installed program started, keeping its settings in the user's
#   AppData folder and nothing under Program Files; a silent uninstall that removes the program and its entry
#   and keeps the user's data;
#   the zip: unpacked, the portable program keeps its settings beside itself and nothing in AppData.
# Usage: check-packages.sh <folder holding Zembrix-*-win64.exe and Zembrix-*-win64.zip>
set -euo pipefail
dist=$(cd "$1" && pwd)
installer=$(ls "$dist"/Zembrix-*-win64.exe)
zip=$(ls "$dist"/Zembrix-*-win64.zip)

work=$(mktemp -d)
xvfb=
cleanup() {
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset WAYLAND_DISPLAY

# A display of our own: the first free one from :60 up.
display=60
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.2; done

echo "-- a fresh Wine prefix"
wine wineboot --init >/dev/null 2>&1
wineserver -w
drive_c="$WINEPREFIX/drive_c"
program_files="$drive_c/Program Files/Zembrix"
# The user's local AppData folder, where an installed copy keeps its files.
appdata() { find "$drive_c/users" -maxdepth 4 -type d -path '*/AppData/Local' | head -n 1; }

# Starts zembrix.exe (a Windows path), waits until `file` appears (the program writes its settings at start), then
# closes it as the user would (a close message to its window) and waits for it to end.
start_until() {
    local exe=$1 file=$2
    wine "$exe" >/dev/null 2>&1 &
    local started=$!
    for _ in $(seq 120); do
        [ -f "$file" ] && break
        kill -0 "$started" 2>/dev/null || fail "$exe ended by itself"
        sleep 0.5
    done
    [ -f "$file" ] || fail "$exe wrote no $(basename "$file") within a minute (expected $file)"
    wine taskkill /im zembrix.exe >/dev/null 2>&1 || true
    for _ in $(seq 60); do kill -0 "$started" 2>/dev/null || break; sleep 0.5; done
    if kill -0 "$started" 2>/dev/null; then
        wineserver -k
        fail "$exe did not close when asked"
    fi
    wineserver -w
}

echo "-- silent install: $(basename "$installer") /S"
wine "$installer" /S
wineserver -w
[ -f "$program_files/zembrix.exe" ] || fail "no zembrix.exe under Program Files"
[ -f "$program_files/Uninstall.exe" ] || fail "no uninstaller beside the program"
for file in zembrix-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll platforms/qwindows.dll; do
    [ -f "$program_files/$file" ] || fail "$file is not installed"
done
for file in Qt6Test.dll platforms/qminimal.dll zembrix-standin-compiler.exe; do
    [ ! -e "$program_files/$file" ] || fail "$file (a test's or the build's) is installed"
done
links=$(find "$drive_c" -path '*Start Menu*' -iname 'Zembrix*.lnk')
[ -n "$links" ] || fail "no Start-menu entry"
echo "   Start-menu entry: ${links#"$drive_c"}"

# The batch command is a console program: what it prints reaches the console that started it.
cli_version=$(wine 'C:\Program Files\Zembrix\zembrix-cli.exe' --version 2>/dev/null | tr -d '\r')
[[ $cli_version == "zembrix-cli "[0-9]* ]] || fail "zembrix-cli.exe --version printed '$cli_version'"
echo "   $cli_version"
wineserver -w

echo "-- the installed program keeps its settings in AppData"
local_appdata=$(appdata)
installed=$(cd "$program_files" && find . | sort)
start_until 'C:\Program Files\Zembrix\zembrix.exe' "$local_appdata/Zembrix/Zembrix.ini"
leftovers=$(cd "$program_files" && find . | sort | comm -13 <(echo "$installed") - | tr '\n' ' ')
[ -z "$leftovers" ] || fail "the installed program wrote beside itself: $leftovers"
echo "   $(find "$local_appdata/Zembrix" -type f | sed "s|^$drive_c/|C:/|")"

echo "-- silent uninstall keeps the user's data"
# The uninstaller copies itself away and runs from there: wait for every program of the prefix.
wine 'C:\Program Files\Zembrix\Uninstall.exe' /S
wineserver -w
[ ! -e "$program_files/zembrix.exe" ] || fail "the program is still there after the uninstall"
[ ! -e "$program_files" ] || fail "the uninstall left $(ls -A "$program_files" | tr '\n' ' ')"
[ -z "$(find "$drive_c" -path '*Start Menu*' -iname 'Zembrix*.lnk')" ] || fail "the Start-menu entry is still there"
[ -f "$local_appdata/Zembrix/Zembrix.ini" ] || fail "the uninstall removed the user's settings"

echo "-- the portable copy keeps everything beside itself"
rm -rf "$local_appdata/Zembrix"
mkdir -p "$drive_c/portable"
(cd "$drive_c/portable" && cmake -E tar xf "$zip")
portable=$(find "$drive_c/portable" -maxdepth 2 -name zembrix.exe -printf '%h\n')
[ -n "$portable" ] || fail "no zembrix.exe in $(basename "$zip")"
[ ! -e "$portable/Uninstall.exe" ] || fail "the zip holds an uninstaller"
start_until "C:\\portable\\$(basename "$portable")\\zembrix.exe" "$portable/Zembrix.ini"
[ ! -e "$local_appdata/Zembrix" ] || fail "the portable copy wrote into AppData"
echo "package check: passed"
