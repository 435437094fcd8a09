#!/usr/bin/env bash
# The install, checked as a distribution would: a staging install (DESTDIR) of the normal build, its files checked
# one by one with the desktop's own validators, the installed programs started to see that they keep their files in
# the user's data folder (the batch command also when it is installed without the window), then the two Debian
# packages made by CPack ("zembrix", the window; "zembrix-cli", the batch command with Qt Core alone) and checked by
# lintian.
set -euo pipefail
app=org.zembrix.Zembrix
build=build/default
sizes="16 24 32 48 64 128 256"

cmake --preset default >/dev/null
cmake --build --preset default --target zembrix zembrix_cli zembrix_packaging_files >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/usr"

fail() { echo "install check: $*" >&2; exit 1; }

echo "-- the installed files: the programs and their desktop files, nothing of the stand-in, tests or benchmarks"
expected="bin/zembrix
bin/zembrix-cli
share/applications/$app.desktop
share/doc/zembrix-cli/changelog.Debian.gz
share/doc/zembrix-cli/copyright
share/doc/zembrix/changelog.Debian.gz
share/doc/zembrix/copyright
share/icons/hicolor/scalable/apps/$app.svg
share/man/man1/zembrix-cli.1.gz
share/man/man1/zembrix.1.gz
share/metainfo/$app.metainfo.xml"
for size in $sizes; do expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$app.png"; done
actual="$(cd "$usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed files differ:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true)"

echo "-- desktop-file-validate"
desktop-file-validate "$usr/share/applications/$app.desktop"
echo "-- appstreamcli validate --no-net"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml"

echo "-- icons: each PNG has the size of its folder"
for size in $sizes; do
    png="$usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size x $size PNG: $(file -b "$png")"
done
grep -q "<svg" "$usr/share/icons/hicolor/scalable/apps/$app.svg" || fail "the scalable icon is no SVG"

echo "-- the installed program keeps its files in the user's data folder, none beside itself"
home="$work/home"
mkdir -p "$home"
set +e
HOME="$home" XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/zembrix"
status=$?
set -e
[ "$status" = 124 ] || fail "the installed program ended by itself with status $status"
[ -f "$home/.local/share/Zembrix/Zembrix.ini" ] || fail "no Zembrix.ini in the user's data folder"
[ ! -e "$usr/bin/Zembrix.ini" ] || fail "the installed program wrote Zembrix.ini beside itself"

echo "-- the batch command installed alone (as on a build server) keeps its files in the user's data folder too"
cli_stage="$work/cli-stage"
DESTDIR="$cli_stage" cmake --install "$build" --prefix /usr --component cli >/dev/null
[ ! -e "$cli_stage/usr/bin/zembrix" ] || fail "the batch command's component holds the window"
cli_home="$work/cli-home"
mkdir -p "$cli_home"
logs="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$cli_home" XDG_DATA_HOME="$cli_home/.local/share" \
    "$cli_stage/usr/bin/zembrix-cli" failed --json | grep '"logs"')"
grep -q "$cli_home/.local/share/Zembrix/" <<<"$logs" || fail "the installed batch command looks for error logs elsewhere: $logs"
[ "$(ls -A "$cli_stage/usr/bin")" = zembrix-cli ] || fail "the installed batch command wrote beside itself"

echo "-- cpack -G DEB: two packages"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
deb="$(ls "$work"/deb/zembrix_*.deb)"
cli_deb="$(ls "$work"/deb/zembrix-cli_*.deb)"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb -f "$cli_deb" Package Version Depends
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "the package's dependencies were not read from the program"
dpkg-deb -f "$cli_deb" Depends | grep -q "libqt6core6" || fail "the batch command's dependencies were not read from it"
dpkg-deb -f "$cli_deb" Depends | grep -Eq "libqt6(gui|widgets|dbus)|qpa" && fail "the batch command depends on graphical libraries"
[ "$(dpkg-deb -c "$cli_deb" | awk '{print $6}' | grep -c '^\./usr/bin/[^/]\+$')" = 1 ] || fail "the batch command's package holds another program"
for package in "$deb" "$cli_deb"; do
    dpkg-deb -c "$package" | grep -Eq "standin|tst_|bench" && fail "$package holds the stand-in, a test or a benchmark"
done

echo "-- lintian (no error allowed)"
for package in "$deb" "$cli_deb"; do
    set +e
    report="$(lintian --fail-on error "$package" 2>&1)"
    status=$?
    set -e
    grep -v "running with root privileges" <<<"$report" || true
    [ "$status" = 0 ] || fail "lintian reports an error in $package"
done

if [ "$(id -u)" = 0 ] && compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    echo "-- apt can install the packages with their dependencies (simulated)"
    apt-get install --simulate -qq "$cli_deb" >/dev/null || fail "apt cannot install $cli_deb"
    apt-get install --simulate -qq "$deb" "$cli_deb" >/dev/null || fail "apt cannot install $deb"
fi
echo "install check: passed"
