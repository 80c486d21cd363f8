#!/usr/bin/env bash
# A column line that could be misread does not compile. Compiles pos_core/test/db/columnas_mal.cpp as it is (it must
# compile), then once per planted case: a line with bare values or an option its kind does not take must fail with
# the error on that very line; a malformed value must fail naming the column and saying what is wrong.
# Usage: prueba-columnas.sh <compiler> <flags file> <source>
set -euo pipefail
compilador=$1
banderas=$2
fuente=$3

# In the C locale the compiler quotes with plain apostrophes, whatever the machine's language is (with UTF-8 it uses
# typographic quotes, without a locale plain ones).
compilar() { LC_ALL=C "$compilador" @"$banderas" -fsyntax-only "$@" "$fuente" 2>&1; }

if ! salida=$(compilar); then
    echo "la tabla bien declarada no compila:"
    echo "$salida"
    exit 1
fi

rechazada() { # case; leaves the compiler's output in $salida
    if salida=$(compilar "-DCASO_$1"); then
        echo "compiló la línea mala del caso $1"
        exit 1
    fi
}

en_su_linea() { # case
    local n
    n=$(grep -n "MAL $1 \*/" "$fuente" | cut -d: -f1)
    rechazada "$1"
    if ! grep -qE "^${fuente}:${n}:[0-9]+: error:" <<<"$salida"; then
        echo "el error del caso $1 no está en la línea $n:"
        echo "$salida" | head -20
        exit 1
    fi
}

con_mensaje() { # case, column, message
    rechazada "$1"
    if ! grep -qF "expansion of 'pos::db::columna<" <<<"$salida" || ! grep -qF "\"$2\"" <<<"$salida" ||
        ! grep -qF "$3" <<<"$salida"; then
        echo "el error del caso $1 no nombra la columna $2 con «$3»:"
        echo "$salida" | head -20
        exit 1
    fi
}

en_su_linea referencia
en_su_linea largos
en_su_linea entero
con_mensaje comillas unidad "a default is an SQL literal of the column's kind"
con_mensaje dos codigo "a column has one length"
echo "columnas: bien"
