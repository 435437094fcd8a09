#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own source package of Qt (qt6-base, the same version as the host's
# Qt, whose tools moc, uic and rcc the cross build runs), with Debian's MinGW-w64 and only what Zembrix needs.
# The result is installed into a cache folder outside the source tree, keyed by Qt's version and by this recipe,
# and reused as long as it is there. Prints the folder (Qt's install prefix) as the last line of its output.
#   --core             only Qt Core and Qt Test: what the logic without a window, the batch command and their
#                      tests need (about a third of the whole build; scripts/checks/45-windows-core.sh)
#   ZEMBRIX_QT_CACHE   where the builds are kept (default: ~/.cache/zembrix/qt-windows)
#   ZEMBRIX_JOBS       compile jobs (default: the number of processors)
# Needs root the first time only (apt-get: the deb-src entry, the build's packages).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
toolchain="$top/cmake/windows-x86_64-mingw.cmake"
cache="${ZEMBRIX_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zembrix/qt-windows}"
jobs="${ZEMBRIX_JOBS:-$(nproc)}"

say() { echo "build-windows-qt: $*" >&2; }
fail() { say "$*"; exit 1; }

version="$(dpkg-query -W -f='${source:Version}' libqt6core6 2>/dev/null)" ||
    fail "the host's Qt is not installed (bash scripts/install-deps.sh)"

# Only the modules and plugins Zembrix uses, with Qt's own copies of the libraries they need. Three settings
# are needed for this Qt version to build at all: Debian's source leaves out Qt's copy of the tablet header
# (wintab.h), so tablet events are off; the windows platform plugin does not compile without OpenGL nor link
# without Direct2D, so both keep their defaults (on).
options=(
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_png=ON -DFEATURE_harfbuzz=ON
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
    -DFEATURE_androiddeployqt=OFF
)
parts=all
if [ "${1:-}" = "--core" ]; then
    parts=core
    options+=(-DFEATURE_gui=OFF -DFEATURE_widgets=OFF)
elif [ -n "${1:-}" ]; then
    fail "unknown option $1 (usage: build-windows-qt.sh [--core])"
fi
# Qt builds a second Windows platform plugin on Direct2D (about a twelfth of the whole build), which Zembrix does
# not use: its folder is left out of the build. Part of the recipe, as the options are.
skip_direct2d_plugin='/add_subdirectory(direct2d)/d'

# The key: Qt's version, the recipe (these options) and the cross compiler's version.
key() {
    recipe="$( (printf '%s\n' "${options[@]}" "$skip_direct2d_plugin"; x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null) |
        sha256sum | cut -c1-12)"
    prefix="$cache/qtbase-$version-mingw64-$recipe"
    [ "$parts" = all ] || prefix="$cache/qtbase-$parts-$version-mingw64-$recipe"
}
key
if [ -f "$prefix/.complete" ]; then
    say "Qt $version for Windows: $prefix (cached)"
    echo "$prefix"
    exit 0
fi

bash "$here/install-deps.sh" --windows

# apt-get source needs a deb-src entry; add one mirroring the system's Debian entries when there is none.
sources_file=/etc/apt/sources.list.d/zembrix-deb-src.sources
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "adding the deb-src entry $sources_file"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$sources_file"
    elif grep -qs '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/zembrix-deb-src.list
    else
        fail "no Debian entry in /etc/apt to mirror as deb-src"
    fi
    need_update=1
fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "${need_update:-}" ] || ! apt-cache showsrc "qt6-base=$version" 2>/dev/null | grep -q '^Package:'; then
    apt-get update -qq
fi

key
mkdir -p "$cache"
# One build at a time per cache: a second caller waits, then finds the result.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/work-$parts-$version-$recipe"
rm -rf "$work" "$prefix"
mkdir -p "$work"
log="$prefix.log"
say "building Qt $version for Windows in $work (log: $log)"
start=$SECONDS
(
    cd "$work"
    # The files are fetched as root, which apt's sandbox user cannot write here; apt says so and goes on.
    apt-get source -qq --download-only "qt6-base=$version" 2>&1 | grep -v "unsandboxed" || true
    dpkg-source -x qt6-base_*.dsc source >/dev/null
    sed -i "$skip_direct2d_plugin" source/src/plugins/platforms/CMakeLists.txt
) >>"$log" 2>&1 || fail "could not fetch Qt's source (see $log)"

configure=(cmake -S "$work/source" -B "$work/build" -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    "${options[@]}")
{
    echo "== ${configure[*]}"
    "${configure[@]}"
    echo "== build ($jobs jobs)"
    cmake --build "$work/build" -j "$jobs"
    echo "== install"
    cmake --install "$work/build"
} >>"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "the Qt build failed (whole log: $log)"; }
touch "$prefix/.complete"
rm -rf "$work"
say "Qt $version for Windows built in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
