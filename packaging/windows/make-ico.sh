#!/usr/bin/env bash
# Writes a Windows icon file (.ico) holding the given PNG pictures as they are (PNG entries, which Windows reads
# since Vista): the program's icon in the executable and the installer's icon, made from the same pictures as
# the installed icon on Linux.  Usage: make-ico.sh OUTPUT.ico SIZE:FILE.png...
set -euo pipefail
out=$1
shift
# Little-endian numbers as bytes.
u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }
u8() { printf "\\x$(printf %02x $(($1 & 255)))"; }

count=$#
offset=$((6 + 16 * count))
tmp="$out.tmp"
{
    u16 0; u16 1; u16 "$count"              # reserved, type 1 (icon), number of pictures
    for entry in "$@"; do
        size=${entry%%:*}
        file=${entry#*:}
        bytes=$(stat -c %s "$file")
        u8 $((size >= 256 ? 0 : size))      # width and height; 0 stands for 256
        u8 $((size >= 256 ? 0 : size))
        u8 0; u8 0                          # no palette, reserved
        u16 1; u16 32                       # colour planes, bits per pixel
        u32 "$bytes"; u32 "$offset"
        offset=$((offset + bytes))
    done
    for entry in "$@"; do
        cat "${entry#*:}"
    done
} >"$tmp"
mv "$tmp" "$out"
