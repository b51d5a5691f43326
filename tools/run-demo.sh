#!/usr/bin/env bash
# Installs, builds, creates the embedded office database with demo data where it is missing,
# and runs NuvroAlerts with the command line given (default: the demo user's due alarms).
# Without a display it runs on a virtual one (Xvfb, openbox, tint2) and saves a screenshot.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The build is quiet unless it fails; then its output says why.
build_log=$(mktemp)
if ! "$top/tools/build.sh" dev >"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    echo "run-demo: the build failed (above)" >&2
    exit 1
fi
rm -f "$build_log"
bin="$top/build/dev/bin"
"$bin/NuvroDemoData" "$bin/office.db"

command_line=${1:-"ShowAlarm;dana"}
if [ -n "${DISPLAY:-}" ]; then
    exec "$bin/NuvroAlerts" "$command_line"
fi

screenshot=${NUVRO_DEMO_SCREENSHOT:-"$top/build/demo-screenshot.png"}
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
export DISPLAY=":${display}"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
tint2 >/dev/null 2>&1 & pids+=($!)
sleep 1
"$bin/NuvroAlerts" "$command_line" & run=$!
pids+=("$run")
# Let the pop-ups slide into the corner before the picture is taken.
sleep "${NUVRO_DEMO_WAIT:-4}"
import -window root "$screenshot"
echo "screenshot: $screenshot"
