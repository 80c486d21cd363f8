#!/usr/bin/env bash
# Starts the till under a virtual X server, waits, and saves its window as a PNG: to look at the screens as a
# shopkeeper would, at any window size. The till runs on its own data folder under <casa> (kept between runs, so a
# state can be prepared); nothing of the user's is touched.
# Usage: captura.sh <programa> <salida.png> [ancho=1280] [alto=720] [espera=3] [casa=temporal]   (ancho 0: as it opens)
set -euo pipefail
programa=$(realpath "$1")
salida=$2
ancho=${3:-1280}
alto=${4:-720}
espera=${5:-3}
casa=${6:-$(mktemp -d)}
mkdir -p "$casa"
aqui=$(dirname "$(realpath "$0")")

pantalla=:$((90 + RANDOM % 100))
Xvfb "$pantalla" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$pantalla
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Without a session bus, D-Bus would start one by forking the program mid-start, which the debug build's sanitizers
# can leave hanging for good: a bus that is not there is refused at once instead.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=$casa/sin-bus-de-sesion}
HOME="$casa" XDG_DATA_HOME="$casa/datos" "$programa" >"$casa/salida.txt" 2>&1 &
pos=$!
trap 'kill "$pos" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
ventana=$(xdotool search --sync --onlyvisible --name '^Quorvel POS$' | head -1)
[ "$ancho" -gt 0 ] && xdotool windowsize "$ventana" "$ancho" "$alto"
sleep "$espera"
xwd -id "$ventana" -silent >"$casa/ventana.xwd"
python3 "$aqui/xwd_a_png.py" "$casa/ventana.xwd" "$salida"
echo "$salida"
