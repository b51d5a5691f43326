#!/usr/bin/env bash
# Orca, the screen reader Debian ships, on a virtual desktop started with --a11y, speaking to a
# private speech server whose output goes nowhere; every utterance lands in Orca's debug log as
#   HH:MM:SS.micro - SPEECH OUTPUT: 'what was said'
#
#   eval "$(tools/testenv/orca-session.sh start)"    (DISPLAY and DBUS_SESSION_BUS_ADDRESS of the desktop set)
#       Starts speech-dispatcher (the dummy module, audio to libao's null driver) and Orca, each
#       with a home of its own, and returns once Orca said it is on. Prints:
#         NUVRO_ORCA_DIR=DIR    its private folder; pass it to stop
#         NUVRO_ORCA_LOG=FILE   Orca's debug log
#   tools/testenv/orca-session.sh stop DIR
#
# Orca refuses to start beside another Orca of the same user: one session at a time.
set -euo pipefail

session_name=orca-session
# shellcheck source=session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"

start_orca() {
    [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || die "DISPLAY and DBUS_SESSION_BUS_ADDRESS must name the desktop"
    command -v orca >/dev/null || die "orca is not installed"
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-orca.XXXXXX")
    trap 'stop_listed "$dir"' EXIT
    mkdir -p "$dir/speechd"
    cat >"$dir/speechd/speechd.conf" <<CONF
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "libao"
CONF
    echo "default_driver=null" >"$dir/.libao"

    HOME=$dir speech-dispatcher --run-single --timeout 0 --communication-method unix_socket \
        --socket-path "$dir/speechd.sock" --config-dir "$dir/speechd" --log-dir "$dir" \
        >"$dir/speechd.out" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_for 30 test -S "$dir/speechd.sock" || die "speech-dispatcher did not start (see $dir/speechd.out)"

    # SPEECHD_CMD: Orca must use this speech server, never spawn one of its own.
    HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache \
        SPEECHD_ADDRESS=unix_socket:$dir/speechd.sock SPEECHD_CMD=/bin/false GSETTINGS_BACKEND=memory \
        orca --debug-file "$dir/orca.log" >"$dir/orca.out" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_for 60 grep -q "SPEECH OUTPUT: 'Screen reader on" "$dir/orca.log" || die "Orca did not start (see $dir/orca.out)"
    trap - EXIT
    echo "export NUVRO_ORCA_DIR=$dir"
    echo "export NUVRO_ORCA_LOG=$dir/orca.log"
}

case ${1:-} in
    start) shift; start_orca "$@" ;;
    stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_listed "$2" ;;
    *) die "usage: $0 start | stop DIR" ;;
esac
