#!/usr/bin/env bash
# Installs, builds and runs every test. Tests start the services they need themselves
# (virtual displays, mail servers) on free ports and in their own temporary folders.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh" dev
cd "$top"
ctest --preset dev -j "$(nproc)" "$@"
# Extra test suites that are not CTest runs (for example the Windows killer under Wine).
for suite in "$top"/tools/extra-tests/*.sh; do
    [ -e "$suite" ] || continue
    bash "$suite"
done
