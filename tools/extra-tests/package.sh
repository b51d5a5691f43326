#!/usr/bin/env bash
# The Debian package: builds it (the optimised build, without the tests), checks it with lintian,
# installs it with apt on this machine, and runs the installed programs as an ordinary user, as an
# office PC would:
#   - --help and --version of both programs;
#   - a ShowAlert on a virtual desktop that appears and ends by itself;
#   - a ShowAlarm on the embedded default, whose log and database land in the user's XDG places
#     because the installed program folder cannot be written.
# Needs root (apt-get, useradd), or sudo.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
began=$(date +%s)
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

# A step that fails shows its output and says which step it was.
step() { # description command...
    local what=$1 out
    shift
    out=$(mktemp)
    if ! "$@" >"$out" 2>&1; then
        cat "$out"
        rm -f "$out"
        echo "[ FAIL ] package: $what"
        exit 1
    fi
    rm -f "$out"
}
step "install what the build needs" "$top/tools/install-deps.sh" ${NUVRO_DEPS_LISTS:-}
step "configure" cmake --preset package
step "build" cmake --build --preset package -j "${NUVRO_JOBS:-$(nproc)}"
rm -rf build/package/deb
step "make the package" cpack --preset package
deb=$(ls build/package/deb/nuvroalerts_*.deb)
built=$(date +%s)

step "install the package with apt" env DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y \
    --reinstall --no-install-recommends "$(realpath "$deb")"
installed=$(date +%s)

failures=0
checks=0
check() { # description command...
    local what=$1; shift
    checks=$((checks + 1))
    if "$@"; then
        echo "[  OK  ] package: $what"
    else
        echo "[ FAIL ] package: $what"
        failures=$((failures + 1))
    fi
}

# Debian's own checker: any error or warning fails (its notes of lower severity do not).
lintian_status=0
lintian_tags=$(lintian --fail-on error,warning "$deb") || lintian_status=$?
check "lintian finds no error and no warning (status $lintian_status${lintian_tags:+: $lintian_tags})" \
    [ "$lintian_status" -eq 0 ]

# What the package holds and asks for.
contents=$(dpkg -L nuvroalerts)
depends=$(dpkg-deb -f "$deb" Depends)
holds() { grep -qx "$1" <<<"$contents"; }
check "programs and module in one folder, commands on the PATH" \
    eval 'holds /usr/lib/NuvroAlerts/NuvroAlerts && holds /usr/lib/NuvroAlerts/NuvroMailVerbs.so &&
        holds /usr/lib/NuvroAlerts/OrvKillProc && [ -L /usr/bin/NuvroAlerts ] && [ -L /usr/bin/OrvKillProc ]'
check "manual pages, example settings, README" \
    eval 'holds /usr/share/man/man1/NuvroAlerts.1.gz && holds /usr/share/man/man1/OrvKillProc.1.gz &&
        holds /usr/share/doc/nuvroalerts/examples/OrvNuvroJumper.ini && holds /usr/share/doc/nuvroalerts/README.md'
# Each package by its name or its 64-bit-time name (libcurl4t64 on Debian 13), as a whole name in
# the comma-separated list.
missing_depends() {
    local p
    for p in libqt6widgets6 libgmime-3.0-0 libcurl4 qt6-qpa-plugins libqt6sql6-sqlite fonts-liberation2 culmus; do
        grep -Eq "(^|[ ,|])${p//./\\.}(t64)?( |,|\$)" <<<"$depends" || printf '%s ' "$p"
    done
}
absent=$(missing_depends)
check "depends on the Qt, GMime and curl libraries, the plug-ins and the fonts (${absent:+missing: $absent; }$depends)" \
    [ -z "$absent" ]

# An ordinary user with a fresh home: nothing of root's environment, no settings of its own.
user=nuvro-pkgtest
id "$user" >/dev/null 2>&1 || "${as_root[@]}" useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
scratch=$(mktemp -d)
home=$scratch/home
desktop=
etc_made=
cleanup() {
    [ -z "$desktop" ] || "$top/tools/testenv/virtual-desktop.sh" stop "$desktop"
    [ -z "$etc_made" ] || "${as_root[@]}" rm -rf /etc/NuvroAlerts
    "${as_root[@]}" rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
mkdir -p "$home"
"${as_root[@]}" chown "$user:" "$home"
as_user() { # runs a command as the user, in its home, with a desktop session's environment
    "${as_root[@]}" runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        ${DISPLAY:+DISPLAY=$DISPLAY} XDG_RUNTIME_DIR="$home/run" sh -c 'cd "$HOME" && exec "$@"' sh "$@"
}
as_user mkdir -m 700 "$home/run"

check "NuvroAlerts --help names the verbs and ends with 0" \
    eval 'as_user NuvroAlerts --help | grep -q "ShowAlarm;"'
check "NuvroAlerts --version ends with 0" eval 'as_user NuvroAlerts --version | grep -q "NuvroAlerts [0-9]"'
check "OrvKillProc --help ends with 0" eval 'as_user OrvKillProc --help | grep -q "OrvKillProc"'

eval "$("$top/tools/testenv/virtual-desktop.sh" start --no-bus)"
desktop=$NUVRO_DESKTOP_DIR

# A pop-up that rests 30 ticks, slides away and ends the run by itself.
as_user NuvroAlerts "ShowAlert;1;שלום מהחבילה;הודעה;;30" 2>"$scratch/alert.err" &
alert=$!
check "ShowAlert appears on the desktop" \
    eval 'timeout 30 xdotool search --sync --onlyvisible --classname NuvroAlerts >/dev/null'
alert_status=0
timeout 60 tail --pid=$alert -f /dev/null || true
wait $alert || alert_status=$?
check "ShowAlert ends by itself with 0 (status $alert_status: $(head -c 300 "$scratch/alert.err"))" \
    [ "$alert_status" -eq 0 ]

alarm_status=0
as_user NuvroAlerts "ShowAlarm;dana" 2>"$scratch/alarm.err" || alarm_status=$?
check "ShowAlarm on the embedded default ends with 0 (status $alarm_status: $(head -c 300 "$scratch/alarm.err"))" \
    [ "$alarm_status" -eq 0 ]
log=$home/.local/state/NuvroAlerts/AlertLog.txt
check "the command lines are logged in the XDG state place" \
    eval '"${as_root[@]}" grep -q "^COMMAND: ShowAlarm;dana" "$log" && "${as_root[@]}" grep -q "^COMMAND: ShowAlert;1;" "$log"'
db=$home/.local/share/NuvroAlerts/office.db
check "office.db is created in the XDG data place with the office schema" \
    eval '[ "$(as_user sqlite3 "$db" "SELECT COUNT(*) FROM sqlite_master WHERE name = '"'tblCaseAct'"'")" = 1 ]'
check "the program folder holds only what the package put there" \
    eval '[ "$(ls /usr/lib/NuvroAlerts | tr "\n" " ")" = "NuvroAlerts NuvroMailVerbs.so OrvKillProc " ]'
# The system's settings folder is the last place looked in: a settings file there names a database
# in a folder of the user's.
if [ ! -e /etc/NuvroAlerts ]; then
    etc_made=1
    "${as_root[@]}" mkdir /etc/NuvroAlerts
    as_user mkdir "$home/office"
    printf '[Database]\nDatabase=%s\n' "$home/office/office.db" |
        "${as_root[@]}" tee /etc/NuvroAlerts/OrvNuvroJumper.ini >/dev/null
    etc_status=0
    as_user NuvroAlerts "ShowAlarm;dana" 2>"$scratch/etc.err" || etc_status=$?
    check "a settings file in /etc/NuvroAlerts is read (status $etc_status: $(head -c 300 "$scratch/etc.err"))" \
        eval '[ "$etc_status" -eq 0 ] && [ -f "$home/office/office.db" ]'
    "${as_root[@]}" rm -rf /etc/NuvroAlerts
    etc_made=
fi
tested=$(date +%s)

echo "package times: build $((built - began)) s, install $((installed - built)) s, tests $((tested - installed)) s"
echo "package: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
