#!/usr/bin/env bash
# The real program under a real window manager (Xvfb and openbox): where the main window's frame appears,
# what a start followed by File > Exit writes back to Zembrix.ini, that a place off the screen comes back onto
# it, what the window manager offers for the Options dialog, where the error log viewer and a message box land,
# and that a second copy started on a program folder in use says so, ends, and writes nothing there. Everything is read from outside the program
# (xwininfo on the frame window, xprop), never from what the program believes.
#
#   tst_windowmanager.sh <zembrix executable>
#
# Displays are tried from ZEMBRIX_WM_DISPLAY (default 41) upwards until a free one is found. Every X server and
# process started here is ended when the script ends, and every wait has a time limit.
set -euo pipefail

program=$(readlink -f "${1:?usage: tst_windowmanager.sh <zembrix executable>}")
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-wm.XXXXXX")
xvfb_pid=""
wm_pid=""
app_pid=""
failures=0

stop() { # stop <pid>: ends one process we started and reaps it
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop "$app_pid"
    stop "$wm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The whole test ends within this many seconds whatever happens.
deadline=$((SECONDS + ${ZEMBRIX_WM_TIMEOUT:-240}))

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

wait_for() { # wait_for <seconds> <command...>: until the command succeeds; false at the time limit
    local end=$((SECONDS + $1))
    shift
    ((end < deadline)) || end=$deadline
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

# --- X server and window manager ----------------------------------------------------------------------------

screen_width=1280
screen_height=1024
display_number=${ZEMBRIX_WM_DISPLAY:-41}
for _ in $(seq 20); do
    if [ ! -e "/tmp/.X${display_number}-lock" ] && [ ! -e "/tmp/.X11-unix/X${display_number}" ]; then
        Xvfb ":$display_number" -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
            >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        # Ours must be the server that answers: one that is just ending may still answer for a moment.
        if wait_for 10 xdpyinfo -display ":$display_number" && sleep 0.5 && kill -0 "$xvfb_pid" 2>/dev/null; then
            break
        fi
        stop "$xvfb_pid"
        xvfb_pid=""
    fi
    display_number=$((display_number + 1))
done
[ -n "$xvfb_pid" ] || { echo "FAIL: no X server could be started"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display_number"
echo "X server on $DISPLAY"

# openbox with its default configuration, none of the user's.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || { echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1; }

root_id=$(xwininfo -root | awk '/Window id:/ { print $4 }')

# --- Reading windows from outside -----------------------------------------------------------------------------

parent_of() { xwininfo -tree -id "$1" | awk '/Parent window id:/ { print $4 }'; }

framed() { [ "$(parent_of "$1")" != "$root_id" ]; }

frame_of() { # the window manager's frame around a client window: its ancestor that is a child of the root
    local window=$1 parent
    while parent=$(parent_of "$window") && [ -n "$parent" ] && [ "$parent" != "$root_id" ]; do
        window=$parent
    done
    echo "$window"
}

geometry_of() { # "left top width height" of a window, in screen pixels
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

settled_frame() { # the frame's geometry once the window is framed and has stopped moving
    local window=$1 previous="" current
    wait_for 10 framed "$window" || { echo "not framed"; return; }
    for _ in $(seq 40); do
        current=$(geometry_of "$(frame_of "$window")")
        [ "$current" = "$previous" ] && break
        previous=$current
        sleep 0.25
    done
    echo "$current"
}

ini_value() { # ini_value <file> <key>
    tr -d '\r' <"$1" | awk -F= -v key="$2" '$1 == key { print substr($0, length(key) + 2); exit }'
}

# --- Driving the program ---------------------------------------------------------------------------------------

main_window=""

start_program() { # start_program <folder>: starts the program there and waits for its main window
    local folder=$1
    QT_QPA_PLATFORM=xcb "$folder/zembrix" >>"$folder/output.log" 2>&1 &
    app_pid=$!
    main_window=""
    local end=$((SECONDS + 20))
    while ((SECONDS < end && SECONDS < deadline)); do
        main_window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Zembrix$' 2>/dev/null | head -n 1 || true)
        [ -n "$main_window" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "FAIL: the main window did not appear"
    cat "$folder/output.log"
    return 1
}

press_keys() { # press_keys <window> <key...>: the keys go to <window> once it is active
    local window=$1
    shift
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.2
    done
}

exit_program() { # File > Exit by its access keys; waits for the program to end
    press_keys "$main_window" alt+f x
    local end=$((SECONDS + 15))
    while kill -0 "$app_pid" 2>/dev/null; do
        if ((SECONDS >= end || SECONDS >= deadline)); then
            fail "the program did not end after File > Exit"
            stop "$app_pid"
            break
        fi
        sleep 0.1
    done
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

new_folder() { # new_folder <name> [Zembrix.ini content]: a program folder holding a copy of the program
    local folder="$work/$1"
    mkdir -p "$folder"
    cp "$program" "$folder/zembrix"
    [ $# -lt 2 ] || printf '%s' "$2" >"$folder/Zembrix.ini"
    echo "$folder"
}

# A start and an exit: sets measured to "<frame left> <frame top> <frame width> <frame height>".
measured=""
run_once() { # run_once <folder>
    local folder=$1
    measured=""
    start_program "$folder" || return 1
    measured=$(settled_frame "$main_window")
    exit_program
}

check_round_trip() { # check_round_trip <label> <folder> <expected left> <expected top>
    local label=$1 folder=$2 left=$3 top=$4 frame x y
    run_once "$folder" || { fail "$label: the program did not run"; return; }
    frame=$measured
    read -r x y _ _ <<<"$frame"
    local saved_left saved_top
    saved_left=$(ini_value "$folder/Zembrix.ini" FormLeft)
    saved_top=$(ini_value "$folder/Zembrix.ini" FormTop)
    printf '  %-34s frame at %s,%s (%s), Exit wrote FormLeft=%s FormTop=%s\n' "$label" "$x" "$y" "$frame" \
        "$saved_left" "$saved_top"
    [ "$x,$y" = "$left,$top" ] || fail "$label: the frame is at $x,$y, expected $left,$top"
    [ "$saved_left,$saved_top" = "$left,$top" ] || fail "$label: Exit wrote $saved_left,$saved_top, expected $left,$top"
}

# --- The checks --------------------------------------------------------------------------------------------------

echo "A fresh program folder, then five starts and exits in a row:"
fresh=$(new_folder fresh)
check_round_trip "start 1 (no Zembrix.ini)" "$fresh" 161 79
tr -d '\r' <"$fresh/Zembrix.ini" | grep '^Form' >"$work/first.keys"
for run in 2 3 4 5; do
    check_round_trip "start $run" "$fresh" 161 79
    tr -d '\r' <"$fresh/Zembrix.ini" | grep '^Form' >"$work/now.keys"
    cmp -s "$work/first.keys" "$work/now.keys" || fail "start $run: the window keys changed: $(tr '\n' ' ' <"$work/now.keys")"
done

echo "A stored place:"
placed=$(new_folder placed "$(printf 'FormLeft=300\r\nFormTop=200\r\n')")
check_round_trip "FormLeft=300 FormTop=200" "$placed" 300 200

echo "Stored places off the screen come back onto it (frame wholly on the ${screen_width}x${screen_height} screen):"
for place in "3000 2000" "-5000 -5000" "1000 -100"; do
    read -r left top <<<"$place"
    folder=$(new_folder "off_${left}_${top}" "$(printf 'FormLeft=%s\r\nFormTop=%s\r\n' "$left" "$top")")
    run_once "$folder" || { fail "$left,$top: the program did not run"; continue; }
    frame=$measured
    read -r x y w h <<<"$frame"
    saved="$(ini_value "$folder/Zembrix.ini" FormLeft),$(ini_value "$folder/Zembrix.ini" FormTop)"
    printf '  FormLeft=%-6s FormTop=%-6s -> frame at %s,%s (%sx%s), Exit wrote %s\n' "$left" "$top" "$x" "$y" "$w" "$h" \
        "$saved"
    if ((x < 0 || y < 0 || x + w > screen_width || y + h > screen_height)); then
        fail "$left,$top: the frame $frame is not wholly on the screen"
    fi
    [ "$saved" = "$x,$y" ] || fail "$left,$top: Exit wrote $saved for a frame at $x,$y"
done

echo "The Options dialog:"
options_folder=$(new_folder options)
if start_program "$options_folder"; then
    settled_frame "$main_window" >/dev/null
    press_keys "$main_window" alt+f o
    options=""
    end=$((SECONDS + 15))
    while [ -z "$options" ] && ((SECONDS < end && SECONDS < deadline)); do
        options=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Options$' 2>/dev/null | head -n 1 || true)
        sleep 0.1
    done
    if [ -z "$options" ]; then
        fail "the Options dialog did not open"
    else
        # Centred on the screen by its outer size of 327 x 193, halves dropped.
        read -r x y w h <<<"$(settled_frame "$options")"
        echo "  frame at $x,$y (${w}x$h)"
        want="$(((screen_width - 327) / 2)),$(((screen_height - 193) / 2)) (327x193)"
        [ "$x,$y (${w}x$h)" = "$want" ] || fail "the Options dialog's frame is at $x,$y (${w}x$h), expected $want"
        # The window manager settles what it offers over the first moments; read it a few times.
        offered=""
        for _ in $(seq 8); do
            actions=$(xprop -id "$options" _NET_WM_ALLOWED_ACTIONS)
            offered+=" $actions"
            sleep 0.25
        done
        echo "  $actions"
        grep -q '_NET_WM_ACTION_MOVE' <<<"$actions" || fail "the window manager lists no allowed actions for Options"
        for action in _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT; do
            if grep -q "$action" <<<"$offered"; then
                fail "the window manager offers $action for the Options dialog"
            fi
        done
        # What the window asks for: a minimum size equal to its maximum size.
        hints=$(xprop -id "$options" WM_NORMAL_HINTS)
        minimum=$(awk '/minimum size:/ { print $(NF - 2), $NF }' <<<"$hints")
        maximum=$(awk '/maximum size:/ { print $(NF - 2), $NF }' <<<"$hints")
        echo "  size limits: minimum ${minimum:-none}, maximum ${maximum:-none}"
        [ -n "$minimum" ] && [ "$minimum" = "$maximum" ] || fail "the Options dialog has no fixed size"
        # Focus is on the check box: Tab past the number of compilers to OK, and press it.
        press_keys "$options" Tab Tab space
        wait_for 10 bash -c "! xdotool search --all --onlyvisible --pid $app_pid --name '^Options\$'" \
            || fail "the Options dialog did not close with OK"
    fi
    exit_program
else
    fail "the program did not start for the Options dialog"
fi

wait_window() { # wait_window <pid> <title pattern>: prints the first visible window of the process with that title
    local pid=$1 pattern=$2 found="" end=$((SECONDS + 15))
    while [ -z "$found" ] && ((SECONDS < end && SECONDS < deadline)); do
        found=$(xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] || sleep 0.1
    done
    echo "$found"
}

check_centred() { # check_centred <label> <window>: its frame is centred on the screen by its outer size, halves dropped
    local label=$1 x y w h want
    read -r x y w h <<<"$(settled_frame "$2")"
    want="$(((screen_width - w) / 2)),$(((screen_height - h) / 2))"
    echo "  $label: frame at $x,$y (${w}x$h), centred would be $want"
    [ "$x,$y" = "$want" ] || fail "$label: the frame is at $x,$y, expected $want (centred on the screen)"
}

echo "The error log viewer:"
viewer_folder=$(new_folder viewer)
printf 'quarVEL 1.0\r\n\r\nERROR: no spine\r\n' >"$viewer_folder/Book.err"
if start_program "$viewer_folder"; then
    settled_frame "$main_window" >/dev/null
    # Logs > View: the menu opens on View, the first entry is the focused one.
    press_keys "$main_window" alt+l Return
    viewer=$(wait_window "$app_pid" '^View Error Log$')
    if [ -z "$viewer" ]; then
        fail "the error log viewer did not open"
    else
        check_centred "the viewer" "$viewer"
        press_keys "$viewer" alt+F4
        wait_for 10 bash -c "! xdotool search --all --onlyvisible --pid $app_pid --name '^View Error Log\$'" \
            || fail "the viewer did not close"
    fi
    exit_program
else
    fail "the program did not start for the viewer"
fi

folder_state() { # every file of the folder but the programs' output, with its checksum
    (cd "$1" && find . -maxdepth 1 -type f ! -name output.log -printf '%f\n' | sort | while read -r name; do
        echo "$name $(md5sum <"$name" | cut -d' ' -f1)"
    done)
}

echo "A second copy started on a program folder in use:"
shared=$(new_folder shared)
printf 'ERROR: old\r\n' >"$shared/Old.err"
if start_program "$shared"; then
    first_pid=$app_pid
    first_window=$main_window
    settled_frame "$first_window" >/dev/null
    # The settings file is written at a start that finds none: the second copy must not.
    rm -f "$shared/Zembrix.ini"
    before=$(folder_state "$shared")
    QT_QPA_PLATFORM=xcb "$shared/zembrix" >>"$shared/output.log" 2>&1 &
    second_pid=$!
    notice=$(wait_window "$second_pid" '^Information$')
    if [ -z "$notice" ]; then
        fail "the second copy said nothing"
        stop "$second_pid"
    else
        check_centred "its notice" "$notice"
        [ -z "$(xdotool search --all --onlyvisible --pid "$second_pid" --name '^Zembrix$' 2>/dev/null)" ] \
            || fail "the second copy showed a main window"
        press_keys "$notice" Return
        if wait_for 10 bash -c "! kill -0 $second_pid"; then
            second_status=0
            wait "$second_pid" || second_status=$?
            echo "  the second copy ended with exit status $second_status"
            ((second_status != 0)) || fail "the second copy ended with exit status 0"
        else
            fail "the second copy did not end after its notice"
            stop "$second_pid"
        fi
    fi
    after=$(folder_state "$shared")
    [ "$before" = "$after" ] || fail "the second copy changed the folder: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
    kill -0 "$first_pid" 2>/dev/null || fail "the first copy did not survive the second"
    main_window=$first_window
    exit_program
    [ -f "$shared/Zembrix.ini" ] || fail "the first copy did not write its settings at exit"
else
    fail "the program did not start for the second copy"
fi

if ((SECONDS >= deadline)); then
    fail "the test ran out of time"
fi
if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS"
