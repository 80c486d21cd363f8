#!/usr/bin/env bash
# Runs ctest with the arguments given (a preset or a build folder, an area's label, a filter…), but first counts the
# test groups they select: a filter that matches no group is a mistake to be told, not a run that passes with
# nothing tested.
#   correr-grupos.sh --preset debug -L '^venta$' -R Peso -j 4
set -euo pipefail
cuantos=$(ctest "$@" -N | sed -n 's/^Total Tests: //p')
if [ "${cuantos:-0}" -eq 0 ]; then
    echo "Ningún grupo de pruebas coincide con lo pedido (ctest $*): revisa AREA y FILTRO; \"ctest --preset debug -N\" los lista todos." >&2
    exit 1
fi
exec ctest "$@" --no-tests=error
