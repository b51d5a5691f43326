#!/usr/bin/env bash
# CI on Debian 13 beside the machine's own release: makes a minimal trixie system from the machine's
# configured Debian mirror, and in it installs what the unit and component tests and the package
# test need (the README's first step, for those lists only), builds, and runs those tests and the
# package test. Tests that need database servers or real desktops stay on the machine's own run.
# Needs root and mmdebstrap.
#   .ci/debian13.sh [WORK_DIR [COMMAND...]]
# WORK_DIR is removed at the end (default: a new temporary one). A COMMAND runs in the system (in
# the clone, offline) after the install, in place of the build and the tests.
# NUVRO_CI_CCACHE_DIR: a ccache folder the build inside may use.
# NUVRO_DEBIAN13_FULL=1: every list, the whole dev build, every test (ctest --preset dev) and the
#   extra suites, not only the unit, component and package tests. Not part of CI: it takes too long.
# NUVRO_DEBIAN13_KEEP=1: WORK_DIR stays (unmounted) at the end, and a system already in it is used
#   again, so that one test can be run again in it:
#   NUVRO_DEBIAN13_KEEP=1 NUVRO_DEBIAN13_FULL=1 .ci/debian13.sh DIR ctest --preset dev -R NAME
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$(mktemp -d "${TMPDIR:-/var/tmp}/nuvro-debian13.XXXXXX")}
[ "$#" -eq 0 ] || shift
command=("$@")
mkdir -p "$work"
root=$work/root
full=${NUVRO_DEBIAN13_FULL:-0}
keep=${NUVRO_DEBIAN13_KEEP:-0}
lists=(build run mail dataaccess alarms package)
if [ "$full" = 1 ]; then
    mapfile -t lists < <(cd "$top/tools/deps" && ls -- *.txt | sed 's/\.txt$//')
fi
say() { echo "debian13: $*"; }

# The Debian mirror this machine uses: the first apt source of its own release's main suite.
own_mirror() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    {
        # one-line sources: deb [options] URI SUITE COMPONENTS...
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed -E 's/\[[^]]*\]//' | awk -v s="$codename" '$1 == "deb" && $3 == s { print $2 }'
        # deb822 sources: a stanza's URIs and Suites
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v s="$codename" '
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) print uri }
            /^$/ { uri = "" }'
    } | head -n 1
}

mounted=()
mount_at() { # mount arguments... TARGET
    mount "$@"
    mounted+=("${!#}")
}
cleanup() {
    local status=$? pid i
    # Whatever still runs in the system (a server a test left) ends before its folders go.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" 2>/dev/null ||
            say "could not unmount ${mounted[i]}"
    done
    if grep -q " $root" /proc/mounts; then
        say "mounts left under $root; $work kept"
    elif [ "$keep" = 1 ]; then
        say "$work kept"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

timings=()
timed() { # name command...
    local name=$1 began status=0
    shift
    began=$(date +%s)
    "$@" || status=$?
    timings+=("$name $(($(date +%s) - began)) s")
    say "$name: $(($(date +%s) - began)) s (status $status)"
    return "$status"
}

mirror=$(own_mirror)
[ -n "$mirror" ] || { say "no Debian mirror found in /etc/apt/sources.list(.d)"; exit 1; }
include=ca-certificates
[ -z "${NUVRO_CI_CCACHE_DIR:-}" ] || include+=,ccache
if [ "$keep" = 1 ] && [ -x "$root/usr/bin/apt-get" ]; then
    say "the system in $root is used again"
else
    timed "make the system ($mirror)" \
        mmdebstrap --quiet --variant=minbase --include="$include" trixie "$root" "$mirror"
fi
grep -qw localhost "$root/etc/hosts" 2>/dev/null || echo "127.0.0.1 localhost" >>"$root/etc/hosts"

# The clone, with a build folder of its own so that a build of the machine's release beside it
# is left alone.
mkdir -p "$root/src" "$work/build" "$top/build"
mount_at -t proc proc "$root/proc"
mount_at --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount_at --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount_at --bind "$top" "$root/src"
mount_at --bind "$work/build" "$root/src/build"
if [ "$full" = 1 ]; then
    # Servers, sessions and desktops want what a booted system has: a /tmp, /run and shared
    # memory of their own, not the machine's.
    mount_at -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
    mount_at -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
    mount_at -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mkdir -p "$root/run/lock"
    # The servers that packages bring start only when the tests start them, in the tests' own
    # network namespace, never at install time.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
fi
env=(HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 NUVRO_DEPS_LISTS="${lists[*]}")
if [ -n "${NUVRO_CI_CCACHE_DIR:-}" ]; then
    mkdir -p "$root/ccache"
    mount_at --bind "$NUVRO_CI_CCACHE_DIR" "$root/ccache"
    env+=(CCACHE_DIR=/ccache CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=true CMAKE_C_COMPILER_LAUNCHER=ccache
        CMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# run_in net|offline command...: a command in the system, in the clone. Offline, it has a network
# of its own with only the loopback: the tests' servers and virtual displays cannot meet the ones
# the machine's own run starts at the same time.
run_in() {
    local network=$1
    shift
    local command=(chroot "$root" env -i "${env[@]}" bash -c 'cd /src && "$@"' bash "$@")
    if [ "$network" = offline ]; then
        unshare --net -- bash -c 'ip link set lo up && exec "$@"' bash "${command[@]}"
    else
        "${command[@]}"
    fi
}

status=0
timed "install (${lists[*]})" run_in net bash tools/install-deps.sh "${lists[@]}"
if [ "${#command[@]}" -gt 0 ]; then
    run_in offline "${command[@]}" || status=$?
    exit $status
fi
if [ "$full" = 1 ]; then
    if timed "build (dev: everything)" run_in offline \
        bash -c 'cmake --preset dev >/dev/null && cmake --build --preset dev'; then
        timed "every test (dev)" run_in offline ctest --preset dev -j "$(nproc)" || status=1
    else
        status=1
    fi
    for suite in "$top"/tools/extra-tests/*.sh; do
        [ -e "$suite" ] || continue
        timed "$(basename "$suite" .sh)" run_in offline bash "tools/extra-tests/${suite##*/}" || status=1
    done
    say "times: $(IFS=';'; echo "${timings[*]}")"
    exit $status
fi
if timed "build (dev: the programs, unit and component tests)" run_in offline \
    bash -c 'cmake --preset dev >/dev/null && cmake --build --preset dev --target nuvro_unit_component_tests'; then
    timed "unit and component tests" run_in offline \
        ctest --preset dev -L 'unit|component' -LE server -j "$(nproc)" || status=1
else
    status=1
fi
timed "package test" run_in offline bash tools/extra-tests/package.sh || status=1
say "times: $(IFS=';'; echo "${timings[*]}")"
exit $status
