#!/usr/bin/env bash
# A virtual desktop for tests: Xvfb on a free display number, the openbox window manager and a
# tint2 panel along the bottom edge, so that the work area excludes the panel as on an office PC.
#
#   eval "$(tools/testenv/virtual-desktop.sh start [--size WxH] [--panel PX] [--no-wm] [--no-panel] [--no-bus] [--a11y])"
#       Starts the desktop and prints shell exports (one per line, "export NAME=VALUE"):
#         DISPLAY=:N                 the display to use
#         NUVRO_DESKTOP_DIR=DIR      its private folder (logs, process ids); pass it to stop
#         NUVRO_SCREEN_WIDTH=W NUVRO_SCREEN_HEIGHT=H NUVRO_PANEL_HEIGHT=P   (pixels; P=0 without panel)
#         DBUS_SESSION_BUS_ADDRESS=...  a private session bus, as a desktop session has (not with --no-bus)
#       --a11y also starts the accessibility bus on the session bus, as a desktop does for screen
#       readers; programs join it when the desktop says assistive technology is on
#       (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 for Qt).
#       Returns once the window manager publishes the work area (without the panel's height).
#   tools/testenv/virtual-desktop.sh stop DIR
#       Stops what start started and removes DIR.
#
# Each start uses its own display number (Xvfb picks a free one) and its own folder under
# $TMPDIR, so any number of desktops can run side by side. Nothing is left behind by stop.
set -euo pipefail

session_name=virtual-desktop
# shellcheck source=session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"

start_desktop() {
    local width=1024 height=768 panel=30 wm=1 bus=1 a11y=0
    while [ $# -gt 0 ]; do
        case $1 in
            --size) width=${2%x*}; height=${2#*x}; shift 2 ;;
            --panel) panel=$2; shift 2 ;;
            --no-panel) panel=0; shift ;;
            --no-wm) wm=0; panel=0; shift ;;
            --no-bus) bus=0; shift ;;
            --a11y) a11y=1; shift ;;
            *) die "unknown option $1" ;;
        esac
    done
    command -v Xvfb >/dev/null || die "Xvfb is not installed"

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-desktop.XXXXXX")
    # Anything that fails from here on takes the half-started desktop down with it.
    trap 'stop_listed "$dir"' EXIT

    # Xvfb writes the display number it chose to the fd once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -dpi 96 \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_for 30 grep -q '[0-9]' "$dir/display" || die "Xvfb did not start (see $dir/xvfb.log)"
    export DISPLAY=":$(tr -dc '0-9' <"$dir/display")"

    # Toolkits look for the session bus at start-up; without one they try to launch it, slowly.
    if [ "$bus" = 1 ]; then
        dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" \
            >"$dir/dbus.log" 2>&1 </dev/null &
        echo $! >>"$dir/pids"
        wait_for 30 grep -q : "$dir/bus" || die "the session bus did not start (see $dir/dbus.log)"
        export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$dir/bus")
    fi
    if [ "$a11y" = 1 ]; then
        [ "$bus" = 1 ] || die "--a11y needs the session bus"
        # The launcher starts the accessibility bus (a dbus-daemon of its own) and ends it when it ends.
        /usr/libexec/at-spi-bus-launcher --launch-immediately >"$dir/a11y.log" 2>&1 </dev/null &
        echo $! >>"$dir/pids"
        # Asked of the bus daemon: asking org.a11y.Bus itself would have D-Bus start a second launcher.
        wait_for 30 sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q "boolean true"' ||
            die "the accessibility bus did not start (see $dir/a11y.log)"
    fi
    if [ "$wm" = 1 ]; then
        mkdir -p "$dir/config"
        # A window manager that ended at once (seen once on a loaded machine) is started again; what
        # it said goes into the message when it will not stay.
        for _ in 1 2 3; do
            XDG_CONFIG_HOME="$dir/config" openbox --sm-disable >>"$dir/openbox.log" 2>&1 </dev/null &
            local wm_pid=$!
            echo "$wm_pid" >>"$dir/pids"
            wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || ! kill -0 $wm_pid" ||
                break
            kill -0 "$wm_pid" 2>/dev/null && break
        done
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
            die "openbox did not start: $(tail -c 600 "$dir/openbox.log" | tr '\n' ' ')"
    fi
    if [ "$panel" -gt 0 ]; then
        cat >"$dir/tint2rc" <<RC
panel_items = T
panel_position = bottom center horizontal
panel_size = 100% $panel
panel_layer = top
strut_policy = follow_size
panel_dock = 0
wm_menu = 0
autohide = 0
background_color = #303030 100
taskbar_mode = single_desktop
RC
        XDG_CONFIG_HOME="$dir/config" tint2 -c "$dir/tint2rc" >"$dir/tint2.log" 2>&1 </dev/null &
        echo $! >>"$dir/pids"
        local expected=$((height - panel))
        wait_for 30 sh -c "[ \"\$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *[0-9]*, *[0-9]*, *[0-9]*, *\([0-9]*\).*/\1/p')\" = $expected ]" ||
            die "the work area did not shrink by the panel (see $dir/tint2.log)"
    fi
    trap - EXIT
    echo "export DISPLAY=$DISPLAY"
    echo "export NUVRO_DESKTOP_DIR=$dir"
    echo "export NUVRO_SCREEN_WIDTH=$width"
    echo "export NUVRO_SCREEN_HEIGHT=$height"
    echo "export NUVRO_PANEL_HEIGHT=$panel"
    [ "$bus" = 0 ] || echo "export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
}

case ${1:-} in
    start) shift; start_desktop "$@" ;;
    stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_listed "$2" ;;
    *) die "usage: $0 start [--size WxH] [--panel PX] [--no-wm] [--no-panel] [--no-bus] [--a11y] | stop DIR" ;;
esac
