#!/usr/bin/env bash
# The Windows OrvKillProc: builds it for 64- and 32-bit Windows with mingw-w64, checks that it is a
# GUI program needing only system DLLs, and runs its tests under Wine in a throw-away prefix.
# The 32-bit tests run only where Wine can run 32-bit programs (wine32 installed and usable).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
began=$(date +%s)

"$top/tools/install-deps.sh"
installed=$(date +%s)

for preset in windows-x64 windows-x86; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "${NUVRO_JOBS:-2}" >/dev/null
done
built=$(date +%s)

failures=0
checks=0

# The killer must be a GUI program (it shows nothing) linked statically (no MinGW DLL beside it).
check_program() {
    local objdump=$1 exe=$2 headers dlls extra
    headers=$("$objdump" -p "$exe")
    checks=$((checks + 1))
    if ! grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"; then
        echo "[ FAIL ] $exe is not a GUI program"
        failures=$((failures + 1))
    fi
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    extra=$(tr ' ' '\n' <<<"$dlls" | grep -v -x -E 'kernel32\.dll|user32\.dll|msvcrt\.dll|' || true)
    checks=$((checks + 1))
    if [ -n "$extra" ]; then
        echo "[ FAIL ] $exe needs DLLs beyond the system's: $extra"
        failures=$((failures + 1))
    else
        echo "[  OK  ] $exe: GUI, imports $dlls"
    fi
}
check_program x86_64-w64-mingw32-objdump build/windows-x64/bin/OrvKillProc.exe
check_program i686-w64-mingw32-objdump build/windows-x86/bin/OrvKillProc.exe

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No Mono or Gecko install prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The programs open no window; keep this prefix off any desktop the caller may have.
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    # Ends this prefix's wineserver (WINEPREFIX names it) and so every process of the prefix.
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
wineserver -w
# Keep the prefix's server, and the background processes it starts with the first program, up
# until the end; that first program inherits no pipe of ours, so nothing holds our output open.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
prepared=$(date +%s)

run_suite() {
    local label=$1 exe=$2 output
    echo "-- OrvKillProc under Wine, $label"
    output=$(timeout 600 wine "$exe" </dev/null 2>&1 | tr -d '\r') || true
    echo "$output"
    local passed failed
    passed=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$output" | tail -1)
    failed=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$output" | tail -1)
    if [ -z "$passed" ]; then
        echo "[ FAIL ] $label: the test program did not finish"
        checks=$((checks + 1))
        failures=$((failures + 1))
        return
    fi
    checks=$((checks + passed + failed))
    failures=$((failures + failed))
}

run_suite "64-bit" build/windows-x64/bin/WineKillerTests.exe
if timeout 60 wine build/windows-x86/bin/WineKillerTests.exe --probe </dev/null 2>&1 | tr -d '\r' |
    grep -q '^probe ok$'; then
    run_suite "32-bit" build/windows-x86/bin/WineKillerTests.exe
else
    echo "-- OrvKillProc under Wine, 32-bit: not run (this Wine cannot run 32-bit programs here)"
fi
tested=$(date +%s)

echo "windows killer times: install $((installed - began)) s, build $((built - installed)) s," \
    "prefix $((prepared - built)) s, tests $((tested - prepared)) s"
echo "wine: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
