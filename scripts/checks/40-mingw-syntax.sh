#!/usr/bin/env bash
# Compiles every source file of Zembrix syntax-only with the MinGW-w64 C++ compiler, against Qt's headers
# and the forms and meta-object code generated in build/default, so that the Windows branches (Q_OS_WIN)
# are compiled on every change although nothing here can link or run them.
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
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual -Werror -DUNICODE -D_UNICODE -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_NO_URL_CAST_FROM_STRING -DQT_NO_FOREACH)

mapfile -t sources < <(find src -name '*.cpp' | sort)
export cxx
export flags_text="${flags[*]} ${includes[*]}"
# One compiler per core; each prints FAILED for a file that does not compile.
failures=$(printf '%s\0' "${sources[@]}" | xargs -0 -n1 -P "$(nproc)" bash -c \
    'read -ra args <<<"$flags_text"; "$cxx" "${args[@]}" "$0" >&2 || echo "FAILED: $0"')
failed=$(grep -c '^FAILED' <<<"$failures" || true)
[ -z "$failures" ] || echo "$failures" >&2
echo "MinGW-w64 syntax check: $((${#sources[@]} - failed)) of ${#sources[@]} source files pass"
[ "$failed" -eq 0 ]
