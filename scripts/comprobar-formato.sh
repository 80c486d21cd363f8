#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says. `make formato` mends the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t archivos < <(git ls-files '*.cpp' '*.h')
[ ${#archivos[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${archivos[@]}"
