#!/usr/bin/env bash
# The layer check itself: a clean tree passes, and each planted forbidden include fails it.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/comprobar-capas.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/pos_core/src/{dominio,db,servicios} "$tmp"/pos_app/{dialogos,estado,pantallas,widgets,test} "$tmp"/runner
printf '#include "dominio/dinero.h"\n' > "$tmp/pos_core/src/servicios/caja.cpp"
printf '#include "db/base_datos.h"\n#include "estado/sesion_turno.h"\n' > "$tmp/pos_app/estado/estado.cpp"
printf '#include "db/base_datos.h"\n' > "$tmp/pos_app/estado/enlace.h"
printf '#include "estado/estado.h"\n#include "estado/estado_servidor.h"\n' > "$tmp/pos_app/pantallas/bien.h"
printf '#include "estado/servicios.h"\n' > "$tmp/pos_app/pantallas/bien.cpp"
printf '#include "db/tablas.h"\n#include "estado/fotos.h"\n#include "estado/servicios.h"\n' > "$tmp/pos_app/test/ayuda.h"
printf '#include "widgets/estilo.h"\n#include "dominio/dinero.h"\n' > "$tmp/pos_app/widgets/campos.cpp"
"$script" "$tmp" >/dev/null || { echo "un árbol limpio no pasó"; exit 1; }

plantar() { # archivo, include
    printf '#include "%s"\n' "$2" > "$tmp/$1"
    if "$script" "$tmp" >/dev/null; then
        echo "no se detectó $1 -> $2"; exit 1
    fi
    rm "$tmp/$1"
}
plantar pos_core/src/dominio/malo.h db/base_datos.h
plantar pos_core/src/dominio/malo.cpp servicios/caja.h
plantar pos_core/src/db/malo.cpp servicios/ventas.h
plantar pos_app/pantallas/venta.cpp db/tablas.h
plantar pos_app/widgets/malo.cpp estado.h
plantar pos_app/widgets/malo.cpp estado/estado.h
plantar pos_app/main.cpp db/hilo_base_datos.h
plantar runner/malo.cpp db/base_datos.h
plantar pos_app/pantallas/malo.cpp estado/sesion_turno.h
plantar pos_app/dialogos/malo.cpp estado/opciones.h
plantar runner/malo.cpp estado/enlace.h
plantar pos_app/pantallas/malo.h estado/servicios.h
plantar pos_app/raiz.h estado/servicios.h
plantar pos_app/widgets/malo.h dialogos/ver_ticket.h
plantar pos_app/widgets/malo.cpp pantallas/venta/pantalla_venta.h
plantar pos_app/estado/malo.cpp dialogos/foto_producto.h
plantar pos_app/estado/malo.cpp pantallas/venta/pantalla_venta.h
plantar pos_app/estado/malo.cpp raiz.h
plantar pos_app/pantallas/malo.cpp raiz.h
plantar pos_app/dialogos/malo.cpp raiz.h
echo "capas: bien"
