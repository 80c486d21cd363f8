#!/usr/bin/env bash
# Fails when a file includes across a forbidden edge between layers:
#   dominio -> db or servicios; db -> servicios;
#   any screen or application file (pos_app/, runner/) -> db/, except the application state (pos_app/estado/),
#   which owns the database thread;
#   any such file outside the state -> the state's rooms (pos_app/estado/ but its public face estado.h and
#   estado_servidor.h, and servicios.h);
#   any header outside the state -> the state's private side (estado/servicios.h): only .cpp files include it;
#   a plain widget (pos_app/widgets/) -> the application state, the shared dialogs or the screens;
#   the application state (pos_app/estado/) -> the shared dialogs, the screens or the root router (raiz.h);
#   a screen, a shared dialog or a plain widget -> the root router, which only the start of the program uses.
# The tests (the test/ folders) may read the tables to check what a screen stored, and reach the state's insides.
# Usage: comprobar-capas.sh [root]   (the project root by default)
set -euo pipefail
raiz=${1:-"$(dirname "$0")/.."}
cd "$raiz"

fallos=0
# carpeta, patrón prohibido del camino incluido, explicación, excepción (función que decide si la línea pasa)
revisar() {
    local carpeta=$1 patron=$2 porque=$3 excepcion=${4:-}
    [ -d "$carpeta" ] || return 0
    while IFS= read -r linea; do
        local archivo=${linea%%:*}
        if [ -n "$excepcion" ] && "$excepcion" "$archivo" "$linea"; then
            continue
        fi
        echo "$linea  <- $porque"
        fallos=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+[\"<]($patron)" "$carpeta" \
                 --include='*.h' --include='*.cpp' || true)
}

es_prueba() { case "$1" in */test/*) return 0 ;; esac; return 1; }
del_estado_o_prueba() {
    es_prueba "$1" && return 0
    case "$1" in pos_app/estado/*) return 0 ;; esac
    return 1
}
# The state's public face, and its private side (whose use from headers the next rule checks).
cara_del_estado() {
    del_estado_o_prueba "$1" && return 0
    local publico='estado/(estado|estado_servidor|servicios)\.h[">]'
    [[ "$2" =~ $publico ]]
}
cpp_o_estado() {
    del_estado_o_prueba "$1" && return 0
    case "$1" in *.cpp) return 0 ;; esac
    return 1
}

revisar pos_core/src/dominio 'db/|servicios/' "el dominio no depende de la base de datos ni de los servicios"
revisar pos_core/src/db 'servicios/' "la base de datos no depende de los servicios"
for capa in pos_app runner; do
    revisar "$capa" 'db/' "la pantalla no toca la base de datos" del_estado_o_prueba
    revisar "$capa" 'estado/' "la pantalla no entra a las salas del estado" cara_del_estado
    revisar "$capa" 'estado/servicios\.h' "solo un .cpp incluye el lado privado del estado" cpp_o_estado
done
revisar pos_app/widgets 'estado\.h|estado/|dialogos/|pantallas/' \
    "un widget simple no depende del estado de la aplicación, de los diálogos ni de las pantallas"
revisar pos_app/estado 'dialogos/|pantallas/|raiz\.h' \
    "el estado de la aplicación no depende de los diálogos, de las pantallas ni de la raíz"
for capa in pos_app/pantallas pos_app/dialogos pos_app/widgets; do
    revisar "$capa" 'raiz\.h' "solo el arranque usa la raíz: lo compartido está en widgets/" es_prueba
done

exit $fallos
