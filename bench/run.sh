#!/usr/bin/env bash
# Runs every benchmark script (bench/<area>/run.sh) and prints their side-by-side figures.
# Each script builds what it needs in a release build and starts its own virtual display or servers.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
status=0
for script in "$here"/*/run.sh; do
    echo "== $(basename "$(dirname "$script")")"
    bash "$script" || status=1
done
exit $status
