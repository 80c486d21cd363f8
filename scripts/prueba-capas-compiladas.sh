#!/usr/bin/env bash
# The compiler enforces the layers of the core: a file of a core library compiles an include of its own folder and
# of the folders below it, and fails on an include of a folder above it because that folder is not there.
# Usage: prueba-capas-compiladas.sh <compiler> <folder of flags files, one per library: dominio.banderas, ...>
set -euo pipefail
compilador=$1
banderas=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

compilar() { # library, include; leaves the compiler's output in $salida
    printf '#include "%s"\n' "$2" >"$tmp/prueba.cpp"
    salida=$("$compilador" @"$banderas/$1.banderas" -fsyntax-only "$tmp/prueba.cpp" 2>&1)
}

permitido() { # library, include
    if ! compilar "$1" "$2"; then
        echo "pos_$1 no compila $2, que sí puede usar:"
        echo "$salida" | head -20
        exit 1
    fi
}

prohibido() { # library, include
    if compilar "$1" "$2"; then
        echo "pos_$1 compiló $2, que no puede usar"
        exit 1
    fi
    if ! grep -qF "$2: No such file or directory" <<<"$salida"; then
        echo "pos_$1 no compiló $2, pero no porque falte la carpeta:"
        echo "$salida" | head -20
        exit 1
    fi
}

permitido dominio dominio/dinero.h
prohibido dominio db/base_datos.h
prohibido dominio servicios/ventas.h
permitido db db/base_datos.h
permitido db dominio/dinero.h
prohibido db servicios/ventas.h
permitido servicios servicios/ventas.h
permitido servicios db/base_datos.h
prohibido servicios sync/sincronizador.h
prohibido servicios tickets/servicio_tickets.h
echo "capas compiladas: bien"
