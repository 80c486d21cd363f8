#!/usr/bin/env bash
# Compiles Windows-only files with the MinGW-w64 cross compiler so they never go unbuilt on Linux.
# Usage: compilar-windows.sh <include dir> <file>...
set -euo pipefail
incluir=$1
shift
for f in "$@"; do
    x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -I"$incluir" -c "$f" -o /dev/null
    echo "compila para Windows: $f"
done
