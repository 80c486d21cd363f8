#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the project needs, and nothing more:
#   caja      building and running the till (make run)
#   servidor  building the store server alone (make servidor): the core's libraries and the server's, none of the
#             till's screen, printing or translations
#   pruebas   building and running every test (make test), the default
#   bench     the benchmarks too (make bench)
# Safe to run again: only missing packages are installed, and apt-get update runs once, only when something is missing.
set -euo pipefail

uso=${1:-pruebas}

# What the core needs to build: every program links it. Debian ships Qt's headers in one package, qt6-base-dev,
# which depends on Qt's GUI and OpenGL libraries even for a program that uses Qt Core and Network only.
nucleo=(
    build-essential g++ make cmake ninja-build git pkg-config
    qt6-base-dev qt6-base-dev-tools
    libsqlite3-dev
    nlohmann-json3-dev
    libssl-dev
    # libcurl only recommends the system's trust store, which the cloud (the till's, and the server's move to it)
    # and the updates are checked with.
    libcurl4-openssl-dev ca-certificates
    zlib1g-dev
    tzdata
)
caja=(
    "${nucleo[@]}"
    lld
    libgl-dev qt6-translations-l10n
    libcups2-dev
)
servidor=(libpq-dev libcpp-httplib-dev)
pruebas=(
    openssl
    postgresql
    libgtest-dev libgmock-dev googletest
    clang-format
    python3
    g++-mingw-w64-x86-64
    binutils
    xvfb xauth x11-apps x11-utils xdotool
    # The keyboard after every dialog in a real window (scripts/prueba-teclado-ventana.sh): a window manager gives it
    # back, and the till's settings file is set between its runs.
    openbox sqlite3
    imagemagick
)
bench=(libbenchmark-dev)

case "$uso" in
caja) paquetes=("${caja[@]}") ;;
servidor) paquetes=("${nucleo[@]}" "${servidor[@]}") ;;
pruebas) paquetes=("${caja[@]}" "${servidor[@]}" "${pruebas[@]}") ;;
bench) paquetes=("${caja[@]}" "${servidor[@]}" "${pruebas[@]}" "${bench[@]}") ;;
*)
    echo "Uso: scripts/install-deps.sh [caja|servidor|pruebas|bench]" >&2
    exit 2
    ;;
esac

faltan=()
for p in "${paquetes[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        faltan+=("$p")
    fi
done

if [ ${#faltan[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Faltan paquetes de Debian: ${faltan[*]}" >&2
        echo "Para instalarlos hace falta ser root y esta computadora no tiene sudo: instálalos como root con" \
            "su -c './scripts/install-deps.sh $uso' (aquí mismo) y vuelve a correr el comando con tu usuario;" \
            "o instala sudo y agrega tu usuario al grupo sudo." >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi

echo "Instalando: ${faltan[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${faltan[@]}"
