#!/usr/bin/env bash
# A throw-away PostgreSQL for the server's tests and benchmarks: Debian's own binaries, a new cluster in a
# temporary folder, reached only through a unix socket in that folder (no port to collide with, nothing on the
# network). Under root the cluster runs as the user postgres, which owns the folder.
# The connection text names the socket's port as well as its folder: Debian's client programs (pg_dump, psql… run
# through pg_wrapper) are otherwise given the port of the machine's own default cluster (PGPORT), which may be
# another, and would look for a socket the throw-away cluster does not have. The server is told the same port, so an
# inherited PGPORT does not move it either.
#   postgres-prueba.sh iniciar ESTADO [durable]   starts it; ESTADO/conexion gets the libpq connection text.
#       Tests skip waiting for the disk; "durable" (benchmarks) keeps PostgreSQL's own fsync and synchronous commits.
#   postgres-prueba.sh detener ESTADO             stops it and removes its folder
set -euo pipefail

orden=${1:-}
estado=${2:-}
modo=${3:-}
if [ -z "$orden" ] || [ -z "$estado" ]; then
    echo "uso: $0 iniciar|detener CARPETA_DE_ESTADO" >&2
    exit 2
fi

# Only the name of the socket in the cluster's own folder: nothing listens on it on the network.
puerto=5432

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "No está PostgreSQL (paquete postgresql): corre scripts/install-deps.sh" >&2
    exit 1
fi

como_dueno() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

detener() {
    [ -f "$estado/carpeta" ] || return 0
    local carpeta
    carpeta=$(cat "$estado/carpeta")
    if [ -d "$carpeta/datos" ]; then
        como_dueno "$bin/pg_ctl" -D "$carpeta/datos" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    case "$carpeta" in
    /tmp/quorvel-pg.*) rm -rf "$carpeta" ;;
    esac
    rm -f "$estado/carpeta" "$estado/conexion"
}

case "$orden" in
iniciar)
    mkdir -p "$estado"
    detener # a cluster left by a run that was cut short
    carpeta=$(mktemp -d /tmp/quorvel-pg.XXXXXX)
    echo "$carpeta" >"$estado/carpeta"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$carpeta"
    fi
    como_dueno "$bin/initdb" -D "$carpeta/datos" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
        >"$carpeta/initdb.log" 2>&1 || { cat "$carpeta/initdb.log" >&2; exit 1; }
    # A test cluster: nothing waits for the disk; enough connections for every test running at once.
    ajustes="-c listen_addresses='' -c unix_socket_directories='$carpeta' -c port=$puerto -c max_connections=500"
    ajustes="$ajustes -c shared_buffers=128MB"
    if [ "$modo" != "durable" ]; then
        ajustes="$ajustes -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    como_dueno "$bin/pg_ctl" -D "$carpeta/datos" -l "$carpeta/registro.log" -w -t 60 -o "$ajustes" start >/dev/null ||
        { cat "$carpeta/registro.log" >&2; exit 1; }
    echo "host=$carpeta port=$puerto user=postgres dbname=postgres" >"$estado/conexion"
    echo "PostgreSQL de prueba en $carpeta"
    ;;
detener)
    detener
    ;;
*)
    echo "orden desconocida: $orden" >&2
    exit 2
    ;;
esac
