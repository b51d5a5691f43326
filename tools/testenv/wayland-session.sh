#!/usr/bin/env bash
# A Wayland session for tests: Weston on its headless back-end with the pixman renderer (so that
# screenshots can be taken), with or without XWayland, as today's desktops run one.
#
#   eval "$(tools/testenv/wayland-session.sh start [--size WxH] [--no-xwayland])"
#       Starts the compositor and prints shell exports (one per line, "export NAME=VALUE"):
#         WAYLAND_DISPLAY=NAME XDG_RUNTIME_DIR=DIR XDG_SESSION_TYPE=wayland   the session
#         DISPLAY=:N                 XWayland's display (not with --no-xwayland)
#         NUVRO_SESSION_DIR=DIR      its private folder (log, process id); pass it to shot and stop
#         NUVRO_SCREEN_WIDTH=W NUVRO_SCREEN_HEIGHT=H   (pixels)
#       XWayland is running when start returns.
#   tools/testenv/wayland-session.sh shot DIR FILE.png
#       Saves what the screen shows (weston-screenshooter).
#   tools/testenv/wayland-session.sh stop DIR
#       Stops the compositor (and XWayland) and removes DIR.
#
# Each start has its own socket name, runtime folder and X display number, so sessions can run
# side by side, and beside the Xvfb desktops of virtual-desktop.sh.
set -euo pipefail

session_name=wayland-session
# shellcheck source=session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"

stop_session() {
    local dir=$1
    [ -d "$dir" ] || return 0
    if [ -f "$dir/pid" ]; then
        local pid
        pid=$(cat "$dir/pid")
        # The compositor leads its own process group, with the panel and XWayland in it.
        kill -- "-$pid" 2>/dev/null || true
        for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 -- "-$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}

start_session() {
    local width=1024 height=768 xwayland=1
    while [ $# -gt 0 ]; do
        case $1 in
            --size) width=${2%x*}; height=${2#*x}; shift 2 ;;
            --no-xwayland) xwayland=0; shift ;;
            *) die "unknown option $1" ;;
        esac
    done
    command -v weston >/dev/null || die "weston is not installed"

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-wayland.XXXXXX")
    trap 'stop_session "$dir"' EXIT
    mkdir -m 700 "$dir/runtime"
    local socket
    socket=$(basename "$dir")

    local options=(--backend=headless-backend.so --use-pixman "--width=$width" "--height=$height"
        "--socket=$socket" --no-config --idle-time=0 --debug "--log=$dir/weston.log")
    if [ "$xwayland" = 1 ]; then
        # XWayland's sockets live here; an X server usually makes the folder, Weston does not.
        [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
        options+=(--xwayland)
    fi
    # setsid: the compositor and the clients it spawns (panel, XWayland) form one group to stop.
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir/runtime" \
        setsid weston "${options[@]}" >"$dir/weston.out" 2>&1 </dev/null &
    echo $! >"$dir/pid"
    wait_for 30 test -S "$dir/runtime/$socket" || die "weston did not start (see $dir/weston.log)"
    local display=""
    if [ "$xwayland" = 1 ]; then
        wait_for 30 grep -q 'xserver listening on display' "$dir/weston.log" ||
            die "XWayland did not start (see $dir/weston.log)"
        display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" | head -1)
        # XWayland starts with its first client; windows mapped before Weston's window manager is
        # ready there stay blank. A desktop's XWayland has long been running: start it now.
        DISPLAY=$display xprop -root >/dev/null 2>&1 || die "XWayland does not answer (see $dir/weston.log)"
        wait_for 30 grep -q 'created wm' "$dir/weston.log" || die "XWayland's window manager did not start"
    fi
    # The desktop shell's panel is drawn once it has started: wait until a screenshot can be taken.
    mkdir "$dir/shot"
    wait_for 30 sh -c "cd '$dir/shot' && XDG_RUNTIME_DIR='$dir/runtime' WAYLAND_DISPLAY='$socket' weston-screenshooter" ||
        die "weston takes no screenshots (see $dir/weston.log)"
    rm -f "$dir/shot"/*
    trap - EXIT
    echo "export WAYLAND_DISPLAY=$socket"
    echo "export XDG_RUNTIME_DIR=$dir/runtime"
    echo "export XDG_SESSION_TYPE=wayland"
    [ -z "$display" ] || echo "export DISPLAY=$display"
    echo "export NUVRO_SESSION_DIR=$dir"
    echo "export NUVRO_SCREEN_WIDTH=$width"
    echo "export NUVRO_SCREEN_HEIGHT=$height"
}

take_shot() {
    local dir=$1 out=$2
    local socket
    socket=$(basename "$dir")
    rm -f "$dir/shot"/*
    (cd "$dir/shot" && XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY="$socket" weston-screenshooter) ||
        die "the screenshot failed"
    mv "$dir/shot"/*.png "$out"
}

case ${1:-} in
    start) shift; start_session "$@" ;;
    shot) [ $# -eq 3 ] || die "usage: $0 shot DIR FILE.png"; take_shot "$2" "$3" ;;
    stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_session "$2" ;;
    *) die "usage: $0 start [--size WxH] [--no-xwayland] | shot DIR FILE.png | stop DIR" ;;
esac
