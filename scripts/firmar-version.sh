#!/usr/bin/env bash
# Writes the "version.json" of a new version to standard output, with its Windows installer signed by the
# publisher's Ed25519 private key. The program installs only an installer whose signature verifies with the public
# key it was built with (POS_CLAVE_ACTUALIZACIONES), over the bytes
#   "quorvel-pos-instalador\n" + version + "\n" + sha256 in lower case + "\n".
#
# Usage:
#   firmar-version.sh CLAVE_PRIVADA.pem INSTALADOR.exe VERSION [FECHA]   > version.json
#   firmar-version.sh --clave-publica CLAVE_PRIVADA.pem                  # the base64 for POS_CLAVE_ACTUALIZACIONES
# FECHA is ISO-8601 ("2025-03-05T18:04:05Z"); the current UTC time by default.
# The key is made once with: openssl genpkey -algorithm ed25519 -out clave-actualizaciones.pem
# and kept outside any repository.
set -euo pipefail

falla() {
    echo "firmar-version.sh: $*" >&2
    exit 1
}

revisar_clave() {
    local clave=$1
    [ -f "$clave" ] || falla "no existe la clave privada $clave"
    # The private key never goes near the sources.
    if command -v git >/dev/null 2>&1 &&
        git -C "$(dirname -- "$clave")" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        falla "la clave privada está dentro de un repositorio git; guárdala fuera de él"
    fi
    openssl pkey -in "$clave" -noout -text 2>/dev/null | grep -q '^ED25519 Private-Key' ||
        falla "$clave no es una clave privada Ed25519"
}

if [ "${1:-}" = "--clave-publica" ]; then
    [ $# -eq 2 ] || falla "uso: firmar-version.sh --clave-publica CLAVE_PRIVADA.pem"
    revisar_clave "$2"
    # The DER form of an Ed25519 public key ends with the key's 32 raw bytes.
    openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | openssl base64 -A
    echo
    exit 0
fi

[ $# -eq 3 ] || [ $# -eq 4 ] || falla "uso: firmar-version.sh CLAVE_PRIVADA.pem INSTALADOR.exe VERSION [FECHA]"
clave=$1
instalador=$2
version=$3
fecha=${4:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}
archivo=$(basename -- "$instalador")

revisar_clave "$clave"
[ -f "$instalador" ] || falla "no existe el instalador $instalador"
# The same names the program accepts, so the file needs no escaping either.
[[ "$version" =~ ^[A-Za-z0-9.+-]{1,32}$ ]] || falla "la versión solo puede llevar letras, dígitos, '.', '-' y '+'"
[[ "$archivo" =~ ^[A-Za-z0-9._-]{1,100}$ ]] && [ "$archivo" != "." ] && [ "$archivo" != ".." ] ||
    falla "el nombre del instalador solo puede llevar letras, dígitos, '.', '_' y '-'"
[[ "$fecha" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}[T\ ][0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})?$ ]] ||
    falla "la fecha debe ser ISO-8601, como 2025-03-05T18:04:05Z"

bytes=$(wc -c <"$instalador" | tr -d ' ')
sha256=$(openssl dgst -sha256 -r "$instalador" | cut -d' ' -f1 | tr 'A-F' 'a-f')

mensaje=$(mktemp)
trap 'rm -f "$mensaje"' EXIT
printf 'quorvel-pos-instalador\n%s\n%s\n' "$version" "$sha256" >"$mensaje"
firma=$(openssl pkeyutl -sign -rawin -inkey "$clave" -in "$mensaje" | openssl base64 -A)

cat <<JSON
{
  "version": "$version",
  "fecha": "$fecha",
  "windows": {
    "archivo": "$archivo",
    "bytes": $bytes,
    "sha256": "$sha256",
    "firma": "$firma"
  }
}
JSON
