#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need. Safe to run again:
# only missing packages are installed, and apt-get update runs once, only when something is missing.
set -euo pipefail

paquetes=(
    build-essential g++ make cmake ninja-build git pkg-config lld
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libsqlite3-dev
    postgresql libpq-dev
    nlohmann-json3-dev
    libssl-dev openssl
    libcups2-dev
    # libcurl only recommends the system's trust store, which the cloud and the updates are checked with.
    libcurl4-openssl-dev ca-certificates
    libcpp-httplib-dev
    zlib1g-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    tzdata
    clang-format
    python3
    g++-mingw-w64-x86-64
    binutils
    xvfb xauth x11-apps x11-utils xdotool
    imagemagick
)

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
    sudo_cmd=(sudo)
fi

echo "Instalando: ${faltan[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${faltan[@]}"
