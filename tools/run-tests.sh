#!/usr/bin/env bash
# Installs, builds and runs every test. Tests start the services they need themselves
# (virtual displays, mail servers) on free ports and in their own temporary folders.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh" dev
cd "$top"
status=0
# Suites that are not CTest runs (the Windows killer under Wine) go first, so that CTest's
# summary closes the output.
for suite in "$top"/tools/extra-tests/*.sh; do
    [ -e "$suite" ] || continue
    bash "$suite" || status=1
done
ctest --preset dev -j "$(nproc)" "$@" || status=1
exit $status
