#!/usr/bin/env bash
# Compiles Windows-only files with the MinGW-w64 cross compiler so they never go unbuilt on Linux; resource scripts
# (.rc) go through its resource compiler.
# Usage: compilar-windows.sh <include dir>[:<include dir>...] <file>...
set -euo pipefail
IFS=':' read -ra carpetas <<< "$1"
shift
incluir=()
for c in "${carpetas[@]}"; do incluir+=("-I$c"); done
for f in "$@"; do
    case "$f" in
    *.rc)
        salida=$(mktemp)
        x86_64-w64-mingw32-windres "${incluir[@]}" -I"$(dirname "$f")" -i "$f" -O coff -o "$salida"
        rm -f "$salida"
        ;;
    *)
        x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE "${incluir[@]}" -c "$f" -o /dev/null
        ;;
    esac
    echo "compila para Windows: $f"
done
