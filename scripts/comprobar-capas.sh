#!/usr/bin/env bash
# Fails when a file includes across a forbidden edge between layers:
#   dominio -> db or servicios; db -> servicios;
#   any screen or application file (pos_app/, runner/) -> db/, except the one file pair that owns the
#   database thread (listed in PERMITIDOS_DB). Their tests (the test/ folders) may read the tables to check
#   what a screen stored;
#   a plain widget (pos_app/widgets/) -> the application state, the shared dialogs or the screens.
# Usage: comprobar-capas.sh [root]   (the project root by default)
set -euo pipefail
raiz=${1:-"$(dirname "$0")/.."}
cd "$raiz"

PERMITIDOS_DB=(pos_app/estado.h pos_app/estado.cpp)

fallos=0
revisar() { # carpeta, patrón prohibido del camino incluido, explicación
    local carpeta=$1 patron=$2 porque=$3
    [ -d "$carpeta" ] || return 0
    while IFS= read -r linea; do
        local archivo=${linea%%:*}
        local permitido=0
        if [ "$porque" = "la pantalla no toca la base de datos" ]; then
            for p in "${PERMITIDOS_DB[@]}"; do [ "$archivo" = "$p" ] && permitido=1; done
            case "$archivo" in */test/*) permitido=1 ;; esac
        fi
        if [ $permitido -eq 0 ]; then
            echo "$linea  <- $porque"
            fallos=1
        fi
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+[\"<]($patron)" "$carpeta" \
                 --include='*.h' --include='*.cpp' || true)
}

revisar pos_core/src/dominio 'db/|servicios/' "el dominio no depende de la base de datos ni de los servicios"
revisar pos_core/src/db 'servicios/' "la base de datos no depende de los servicios"
revisar pos_app 'db/' "la pantalla no toca la base de datos"
revisar runner 'db/' "la pantalla no toca la base de datos"
revisar pos_app/widgets 'estado\.h|estado/|dialogos/|pantallas/' \
    "un widget simple no depende del estado de la aplicación, de los diálogos ni de las pantallas"

exit $fallos
