#!/usr/bin/env bash
# Fails when a tracked C++ file under src, tests, tools or bench differs from the repo's .clang-format.
# The code is written so that clang-format 14 (Debian 12) and 19 (Debian 13) format it alike: where
# they disagree (a braced initialiser after a struct's name, a lambda as an argument), it names the
# lambda or writes "= {}".
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' | xargs -0 clang-format --dry-run --Werror
