#!/usr/bin/env bash
# GNOME Shell for tests: headless, Wayland, with XWayland, as an office's GNOME desktop runs X
# programs. Private system and session buses; the shell's own D-Bus interface takes keys.
#
#   eval "$(tools/testenv/gnome-session.sh start [--size WxH])"
#       Starts the shell and prints shell exports (one per line, "export NAME=VALUE"):
#         DISPLAY=:N XAUTHORITY=FILE  XWayland's display and its authority file
#         WAYLAND_DISPLAY=NAME XDG_RUNTIME_DIR=DIR XDG_SESSION_TYPE=wayland DBUS_SESSION_BUS_ADDRESS=...
#         NUVRO_SESSION_DIR=DIR      its private folder (logs, process ids); pass it to keys and stop
#         NUVRO_SCREEN_WIDTH=W NUVRO_SCREEN_HEIGHT=H   (pixels)
#       Returns with the overview closed and XWayland answering.
#   tools/testenv/gnome-session.sh keys DIR KEY...
#       Presses keys through the shell's own input (a virtual keyboard): each KEY is a name or names
#       joined by "+" (alt+tab, alt+grave), pressed in order and released in reverse order. Names:
#       alt, ctrl, shift, tab, space, return, up, down, left, right, escape, grave.
#   tools/testenv/gnome-session.sh stop DIR
#       Stops the shell, XWayland and the buses and removes DIR.
# NUVRO_KEEP_FAILED=1 keeps the folder (logs) of a session that fails to start.
set -euo pipefail

session_name=gnome-session
# shellcheck source=session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"

# Runs JavaScript in the shell (it answers only in its unsafe mode). The script sees the shell's
# D-Bus module: its Main is the shell's main module there on GNOME 43 and 48 alike (48's modules
# are ES modules and have no imports.ui). The answer is "(SUCCESS, 'JSON')": a test of the value
# looks for the quoted JSON, never for a bare true, which the success flag is too.
shell_eval() { # DIR SCRIPT
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$1/bus") gdbus call --session --dest org.gnome.Shell \
        --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$2"
}

stop_session() {
    local dir=$1
    [ -d "$dir" ] || return 0
    # The shell leads its own process group, with XWayland in it.
    if [ -f "$dir/shell.pid" ]; then
        local pid
        pid=$(cat "$dir/shell.pid")
        kill -- "-$pid" 2>/dev/null || true
        for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 -- "-$pid" 2>/dev/null || true
    fi
    # The shell makes XWayland's lock and socket itself and may leave them when it ends.
    if [ -f "$dir/display" ]; then
        local n
        n=$(tr -dc '0-9' <"$dir/display")
        for lock in "/tmp/.X$n-lock" "/tmp/.X$((n + 1))-lock"; do
            [ -f "$lock" ] || continue
            kill -0 "$(tr -dc '0-9' <"$lock")" 2>/dev/null && continue
            rm -f "$lock" "/tmp/.X11-unix/X$(basename "$lock" | tr -dc '0-9')"
        done
    fi
    stop_listed "$dir"
}

start_session() {
    local width=1280 height=800
    while [ $# -gt 0 ]; do
        case $1 in
            --size) width=${2%x*}; height=${2#*x}; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    command -v gnome-shell >/dev/null || die "gnome-shell is not installed"

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-gnome.XXXXXX")
    [ -n "${NUVRO_KEEP_FAILED:-}" ] || trap 'stop_session "$dir"' EXIT
    mkdir -m 700 "$dir/runtime"
    # XWayland's sockets live here; the shell wants the folder writable by all, as X servers make it.
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix

    # The shell asks the system bus for logins, accounts and networks: a private one that allows all.
    cat >"$dir/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/><allow user="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$dir/system-bus.conf" --nofork --nopidfile >"$dir/system-bus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" >"$dir/bus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_for 30 test -S "$dir/system-bus" || die "the system bus did not start (see $dir/system-bus.log)"
    wait_for 30 grep -q : "$dir/bus" || die "the session bus did not start (see $dir/bus.log)"

    env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY XDG_RUNTIME_DIR="$dir/runtime" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system-bus" DBUS_SESSION_BUS_ADDRESS="$(head -1 "$dir/bus")" \
        setsid gnome-shell --headless --wayland --virtual-monitor "${width}x${height}" --unsafe-mode \
        >"$dir/shell.log" 2>&1 </dev/null &
    echo $! >"$dir/shell.pid"
    wait_for 60 grep -q 'Using public X11 display' "$dir/shell.log" ||
        die "the shell did not start: $(tail -c 600 "$dir/shell.log" | tr '\n' ' ')"
    sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$dir/shell.log" | head -1 >"$dir/display"
    local display auth
    display=$(cat "$dir/display")
    wait_for 30 sh -c "ls '$dir/runtime'/.mutter-Xwaylandauth.*" || die "XWayland has no authority file"
    local files=("$dir/runtime"/.mutter-Xwaylandauth.*)
    auth=${files[0]}
    wait_for 60 env DISPLAY="$display" XAUTHORITY="$auth" xprop -root _NET_SUPPORTING_WM_CHECK ||
        die "XWayland does not answer (see $dir/shell.log)"
    # The shell starts in the overview, which would take the keys: closed once the start is over,
    # and asked again until it is closed (GNOME 48 opens it with an animation as the start ends).
    wait_for 60 sh -c "$(declare -f shell_eval); shell_eval '$dir' 'Main.layoutManager._startingUp === false' | grep -q \"'true'\"" ||
        die "the shell did not finish starting (see $dir/shell.log)"
    wait_for 20 sh -c "$(declare -f shell_eval); shell_eval '$dir' 'Main.overview.hide(); !Main.overview.visible && !Main.overview.animationInProgress' | grep -q \"'true'\"" ||
        die "the overview does not close"
    trap - EXIT
    echo "export DISPLAY=$display"
    echo "export XAUTHORITY=$auth"
    echo "export WAYLAND_DISPLAY=wayland-0"
    echo "export XDG_RUNTIME_DIR=$dir/runtime"
    echo "export XDG_SESSION_TYPE=wayland"
    echo "export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$dir/bus")"
    echo "export NUVRO_SESSION_DIR=$dir"
    echo "export NUVRO_SCREEN_WIDTH=$width"
    echo "export NUVRO_SCREEN_HEIGHT=$height"
}

keysym() {
    case $1 in
        alt) echo Alt_L ;; ctrl) echo Control_L ;; shift) echo Shift_L ;; tab) echo Tab ;;
        space) echo space ;; return) echo Return ;; up) echo Up ;; down) echo Down ;;
        left) echo Left ;; right) echo Right ;; escape) echo Escape ;; grave) echo grave ;;
        *) die "unknown key $1" ;;
    esac
}

press_keys() {
    local dir=$1; shift
    local key names=()
    for key in "$@"; do
        local part
        for part in ${key//+/ }; do keysym "$part" >/dev/null; done
    done
    # One virtual keyboard per session, kept by the shell. Event times lie slightly in the past:
    # X ignores a focus change stamped later than its own clock.
    shell_eval "$dir" 'const {Clutter} = imports.gi; if (!global.nuvroKeyboard) global.nuvroKeyboard = Clutter.get_default_backend().get_default_seat().create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE); true' >/dev/null
    send() { # KEYSYM PRESSED|RELEASED
        shell_eval "$dir" "const {Clutter, GLib} = imports.gi; global.nuvroKeyboard.notify_keyval(GLib.get_monotonic_time() - 20000, Clutter.KEY_$1, Clutter.KeyState.$2); true" >/dev/null
        sleep 0.08
    }
    for key in "$@"; do
        names=()
        local part
        for part in ${key//+/ }; do names+=("$(keysym "$part")"); done
        local i
        for ((i = 0; i < ${#names[@]}; i++)); do send "${names[i]}" PRESSED; done
        for ((i = ${#names[@]} - 1; i >= 0; i--)); do send "${names[i]}" RELEASED; done
    done
}

case ${1:-} in
    start) shift; start_session "$@" ;;
    keys) [ $# -ge 3 ] || die "usage: $0 keys DIR KEY..."; dir=$2; shift 2; press_keys "$dir" "$@" ;;
    stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_session "$2" ;;
    *) die "usage: $0 start [--size WxH] | keys DIR KEY... | stop DIR" ;;
esac
