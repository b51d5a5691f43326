#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking need.
# The lists live in tools/deps/*.txt, one package a line; '#' starts a comment.
#   install-deps.sh              every list
#   install-deps.sh build mail   only tools/deps/build.txt and tools/deps/mail.txt
# A name may differ between releases; one rule picks it on the release this runs on:
#   a|b           the first of the alternatives that apt knows;
#   name@python3@ the version (3.11, 3.13, ...) of the release's python3 put in its place.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=()
if [ "$#" -eq 0 ]; then
    lists=("$here"/deps/*.txt)
else
    for name in "$@"; do
        [ -f "$here/deps/$name.txt" ] || { echo "install-deps: no list tools/deps/$name.txt" >&2; exit 2; }
        lists+=("$here/deps/$name.txt")
    done
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

updated=
update() {
    [ -z "$updated" ] || return 0
    "${sudo_cmd[@]}" apt-get update
    updated=1
}
# apt's candidate version of a package, empty when apt knows none.
candidate() { apt-cache policy "$1" 2>/dev/null | sed -n 's/^  Candidate: \([^(].*\)/\1/p'; }
known() { [ -n "$(candidate "$1")" ]; }
python3_version() { candidate python3 | sed -n 's/^\([0-9]*\.[0-9]*\).*/\1/p'; }
# Prints the package a list entry stands for on this release, or nothing when apt knows none.
resolve() {
    local entry=$1 alternative
    if [[ $entry == *@python3@* ]]; then
        local version
        version=$(python3_version)
        [ -n "$version" ] || return 0
        entry=${entry//@python3@/$version}
    fi
    if [[ $entry != *"|"* ]]; then
        echo "$entry"
        return
    fi
    IFS='|' read -ra alternatives <<<"$entry"
    for alternative in "${alternatives[@]}"; do
        if known "$alternative"; then
            echo "$alternative"
            return
        fi
    done
}
needs_apt() { [[ $1 == *"|"* || $1 == *@python3@* ]]; }

# A fresh system may have no package lists yet: the rule needs them.
for entry in "${wanted[@]}"; do
    if needs_apt "$entry" && [ -z "$(resolve "$entry")" ]; then
        update
        break
    fi
done
packages=()
for entry in "${wanted[@]}"; do
    p=$(resolve "$entry")
    [ -n "$p" ] || { echo "install-deps: apt knows no package for '$entry'" >&2; exit 1; }
    packages+=("$p")
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
