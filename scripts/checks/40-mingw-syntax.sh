#!/usr/bin/env bash
# Compiles the window's source files with the MinGW-w64 C++ compiler, against this system's Qt headers and the forms
# and meta-object code generated in build/default, so that their Windows branches (Q_OS_WIN) are compiled on every
# change although the whole Qt for Windows is not built here. The core library and the batch command are compiled
# for Windows for real by the next check (45-windows-core.sh, against Qt for Windows), so they are not compiled
# twice. Each file goes through ccache, so a run after a change compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/../.."

cxx=${ZEMBRIX_MINGW_CXX:-x86_64-w64-mingw32-g++}
qt=${ZEMBRIX_QT_INCLUDE:-/usr/include/x86_64-linux-gnu/qt6}
build=build/default
command -v "$cxx" >/dev/null || { echo "$cxx not found (scripts/deps/test-wine.list)" >&2; exit 1; }
[ -d "$qt/QtCore" ] || { echo "Qt headers not found in $qt" >&2; exit 1; }

# The generated headers (ui_*.h) come from the normal build; make sure they are there.
[ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
cmake --build "$build" --target zembrix_core_autogen zembrix_gui_autogen >/dev/null

# Qt's own headers as system headers: their warnings are not ours to fix.
includes=(-Isrc -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets" -isystem "$qt/QtDBus")
for folder in "$build"/src/*_autogen/include; do
    includes+=(-I"$folder")
done
flags=(-std=c++20 -O0 -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual -Werror -DUNICODE -D_UNICODE -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_NO_URL_CAST_FROM_STRING -DQT_NO_FOREACH)

# The sources of the normal build that the Windows build without the window does not compile: those of every target
# but the core library and the batch command (compile_commands.json names each file's target folder).
mapfile -t sources < <(jq -r --arg top "$PWD/src/" '.[] | select(.file | startswith($top))
    | select(.command | test("CMakeFiles/zembrix_(core|cli)\\.dir/") | not) | .file | ltrimstr($top) | "src/" + .' \
    "$build/compile_commands.json" | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "no sources found in $build/compile_commands.json" >&2; exit 1; }
objects=$(mktemp -d)
trap 'rm -rf "$objects"' EXIT
launcher=()
command -v ccache >/dev/null && launcher=(env CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 ccache)
export cxx objects flags_text="${flags[*]} ${includes[*]}" launcher_text="${launcher[*]}"
# One compiler per core; each prints FAILED for a file that does not compile.
failures=$(printf '%s\0' "${sources[@]}" | xargs -0 -n1 -P "$(nproc)" bash -c \
    'read -ra args <<<"$flags_text"; read -ra cache <<<"$launcher_text"
     ${cache[@]+"${cache[@]}"} "$cxx" "${args[@]}" -c "$0" -o "$objects/${0//\//_}.o" >&2 || echo "FAILED: $0"')
failed=$(grep -c '^FAILED' <<<"$failures" || true)
[ -z "$failures" ] || echo "$failures" >&2
echo "MinGW-w64 check of the window's sources: $((${#sources[@]} - failed)) of ${#sources[@]} source files pass"
[ "$failed" -eq 0 ]
