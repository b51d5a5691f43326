#!/usr/bin/env bash
# Installs, builds and runs every test. Tests start the services they need themselves
# (virtual displays, mail servers) on free ports and in their own temporary folders.
# Each part's time is printed as it ends.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
timed() { # name command...: runs the command and prints how long it took
    local name=$1 began status=0
    shift
    began=$(date +%s)
    "$@" || status=$?
    echo "run-tests: $name took $(($(date +%s) - began)) s (status $status)"
    return "$status"
}
timed "build (dev)" "$top/tools/build.sh" dev
status=0
# Suites that are not CTest runs (the Windows killer under Wine, the fuzz targets) and the
# sanitizer run go first, so that the summary of the main CTest run closes the output.
for suite in "$top"/tools/extra-tests/*.sh; do
    [ -e "$suite" ] || continue
    timed "$(basename "$suite" .sh)" bash "$suite" || status=1
done
# Every fuzz target for a short while, so that a parser that regressed shows.
timed "fuzzers" bash "$top/tools/run-fuzzers.sh" 30 || status=1
# The unit and component tests again under the address and undefined-behaviour sanitizers. Windows
# are never destroyed (they hide and stay loaded until the process ends), so the tests that open
# them would all end with a leak report; leaks are checked by the fuzz runs instead.
if timed "build (asan)" "$top/tools/build.sh" asan; then
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        timed "unit and component tests (asan)" ctest --preset asan -L 'unit|component' -j "$(nproc)" || status=1
else
    status=1
fi
timed "every test (dev)" ctest --preset dev -j "$(nproc)" "$@" || status=1
exit $status
