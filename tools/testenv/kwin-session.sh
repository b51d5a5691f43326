#!/usr/bin/env bash
# KWin for tests: its Wayland compositor on a virtual output, with XWayland, as an office's Plasma
# desktop runs X programs. A private session bus; keys go through KWin's fake-input protocol.
#
#   eval "$(tools/testenv/kwin-session.sh start [--size WxH])"
#       Starts KWin and prints shell exports (one per line, "export NAME=VALUE"):
#         DISPLAY=:N                 XWayland's display
#         WAYLAND_DISPLAY=NAME XDG_RUNTIME_DIR=DIR XDG_SESSION_TYPE=wayland DBUS_SESSION_BUS_ADDRESS=...
#         NUVRO_SESSION_DIR=DIR      its private folder (logs, process ids); pass it to keys and stop
#         NUVRO_SCREEN_WIDTH=W NUVRO_SCREEN_HEIGHT=H   (pixels)
#       Returns once XWayland answers and KWin manages its windows.
#   tools/testenv/kwin-session.sh keys DIR KEY...
#       Presses keys as kwin-keys does (the tool from the build's bin folder, NUVRO_BIN_DIR or
#       build/dev/bin): alt+tab, space, return, ...
#   tools/testenv/kwin-session.sh stop DIR
#       Stops KWin and XWayland and the bus and removes DIR.
# NUVRO_KEEP_FAILED=1 keeps the folder (logs) of a session that fails to start.
set -euo pipefail

session_name=kwin-session
# shellcheck source=session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

stop_session() {
    local dir=$1
    [ -d "$dir" ] || return 0
    if [ -f "$dir/kwin.pid" ]; then
        local pid
        pid=$(cat "$dir/kwin.pid")
        # KWin leads its own process group, with XWayland and the session's command in it.
        kill -- "-$pid" 2>/dev/null || true
        for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 -- "-$pid" 2>/dev/null || true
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
    local kwin
    kwin=$(command -v kwin_wayland) || die "kwin_wayland is not installed"

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-kwin.XXXXXX")
    [ -n "${NUVRO_KEEP_FAILED:-}" ] || trap 'stop_session "$dir"' EXIT
    mkdir -m 700 "$dir/runtime"
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
    # The installed binary carries a file capability that fails here; a plain copy runs. KWin
    # knows itself by the name, so the copy keeps it.
    mkdir "$dir/bin"
    cp "$kwin" "$dir/bin/kwin_wayland"

    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" >"$dir/bus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_for 30 grep -q : "$dir/bus" || die "the session bus did not start (see $dir/bus.log)"

    # The session's command reports XWayland's display and then stays until KWin ends.
    env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY XDG_RUNTIME_DIR="$dir/runtime" \
        DBUS_SESSION_BUS_ADDRESS="$(head -1 "$dir/bus")" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        setsid "$dir/bin/kwin_wayland" --virtual --xwayland --width "$width" --height "$height" \
        --socket kwin --exit-with-session "sh -c 'echo \$DISPLAY >$dir/display; exec sleep infinity'" \
        >"$dir/kwin.log" 2>&1 </dev/null &
    echo $! >"$dir/kwin.pid"
    wait_for 60 grep -q : "$dir/display" || die "KWin did not start: $(tail -c 600 "$dir/kwin.log" | tr '\n' ' ')"
    local display
    display=$(cat "$dir/display")
    wait_for 30 sh -c "DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
        die "KWin does not manage XWayland's windows (see $dir/kwin.log)"
    trap - EXIT
    echo "export DISPLAY=$display"
    echo "export WAYLAND_DISPLAY=kwin"
    echo "export XDG_RUNTIME_DIR=$dir/runtime"
    echo "export XDG_SESSION_TYPE=wayland"
    echo "export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$dir/bus")"
    echo "export NUVRO_SESSION_DIR=$dir"
    echo "export NUVRO_SCREEN_WIDTH=$width"
    echo "export NUVRO_SCREEN_HEIGHT=$height"
}

press_keys() {
    local dir=$1; shift
    local tool=${NUVRO_BIN_DIR:-$top/build/dev/bin}/kwin-keys
    [ -x "$tool" ] || die "kwin-keys is not built ($tool)"
    XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=kwin "$tool" --delay 80 "$@"
}

case ${1:-} in
    start) shift; start_session "$@" ;;
    keys) [ $# -ge 3 ] || die "usage: $0 keys DIR KEY..."; dir=$2; shift 2; press_keys "$dir" "$@" ;;
    stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_session "$2" ;;
    *) die "usage: $0 start [--size WxH] | keys DIR KEY... | stop DIR" ;;
esac
