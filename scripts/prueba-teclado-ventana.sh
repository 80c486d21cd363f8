#!/usr/bin/env bash
# The keyboard after every dialog, in a real window: the till under a virtual X server with a window manager
# (openbox), driven by keys alone as a cashier drives it. Each round runs the chains of dialogs a counter goes through
# (the customer chooser, its «Nuevo» and «Guardar cliente»; the chooser and its «Nuevo» cancelled with Esc; the
# payment, charged and cancelled; the question before closing with a sale on screen) and checks after each one that
# the till's window has the keyboard and its capture field takes a scan (the scan's product is then charged with F12,
# which opens the payment only when the scan added a line). It runs at 1280x720 in the light theme and at 500x720 in
# the dark one, saves a few screenshots, and ends with the count of the checks that failed.
# Usage: prueba-teclado-ventana.sh <programa> [vueltas=20] [carpeta de salida=temporal]
# First, at 1280x720, scans whose keys come as a busy machine sends them on «Ticket y hardware»'s «Báscula conectada a
# esta caja», which they must never switch (a person's Space and Enter do).
# Needs Xvfb, openbox, xdotool, xwd, ImageMagick and sqlite3; without them it says so and ends with 77 (skipped).
set -uo pipefail
programa=$(realpath "$1")
vueltas=${2:-20}
salida=${3:-$(mktemp -d /tmp/teclado-ventana.XXXXXX)}
mkdir -p "$salida"
aqui=$(dirname "$(realpath "$0")")
for falta in Xvfb openbox xdotool xwd convert sqlite3; do
    if ! command -v "$falta" >/dev/null; then
        echo "Falta $falta: la prueba en una ventana real no corre (scripts/install-deps.sh pruebas lo instala)." >&2
        exit 77
    fi
done

casa=$(mktemp -d /tmp/teclado-ventana-casa.XXXXXX)
base="$casa/datos/Dalvenquia Quorvel/Quorvel POS/pos.sqlite"
codigo=7500093537894 # a product of the base catalogue: the first scan registers it
fallas=0
xvfb=""
wm=""
caja=""
terminar() {
    for p in $caja $wm $xvfb; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
}
trap terminar EXIT

iniciar() { # ancho alto
    pantalla=:$((400 + RANDOM % 500))
    Xvfb "$pantalla" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$pantalla
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    openbox --debug-focus >>"$casa/openbox.log" 2>&1 &
    wm=$!
    sleep 1
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$casa/sin-bus-de-sesion" \
        HOME="$casa" XDG_DATA_HOME="$casa/datos" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
        "$programa" >>"$casa/salida.txt" 2>&1 &
    caja=$!
    ventana=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quorvel POS$' | head -1)
    [ -n "$ventana" ] || { echo "La caja no abrió su ventana" >&2; exit 1; }
    xdotool windowsize "$ventana" "$1" "$2"
    xdotool mousemove 1590 990 # the pointer out of the way: focus never follows it
    sleep 2
}

cerrar() {
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq 100); do kill -0 "$caja" 2>/dev/null || break; sleep 0.1; done
    kill "$caja" "$wm" "$xvfb" 2>/dev/null
    wait 2>/dev/null
    caja=""
}

# The window with the keyboard, once its title is `titulo` (an extended regular expression): a dialog is typed into
# only once the window manager gave it the keyboard, as a person sees it there. Empty after 15 s.
conTeclado() {
    local w
    for _ in $(seq 150); do
        w=$(xdotool getwindowfocus 2>/dev/null)
        if [ -n "$w" ] && [[ "$(xdotool getwindowname "$w" 2>/dev/null)" =~ ^($1)$ ]]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# Waits until no window of that title shows: twice in a row, since a search may fail while another window goes.
esperarQueSeVaya() {
    local ausente=0
    for _ in $(seq 150); do
        if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then
            ausente=0
        else
            ausente=$((ausente + 1))
            [ "$ausente" -ge 2 ] && return 0
        fi
        sleep 0.1
    done
    return 1
}
# Enter from field to field of a form until the window of that title closes (its last field's Enter saves it).
enterHastaQueSeVaya() {
    for _ in $(seq 12); do
        xdotool key Return
        sleep 0.5
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || break
    done
}
foto() { # salida [ventana]
    xwd -id "${2:-$ventana}" -silent >"$casa/v.xwd" && python3 "$aqui/xwd_a_png.py" "$casa/v.xwd" "$salida/$1" >/dev/null
}
# A mark in the logs of the window manager and the till, to read them by step.
marca() {
    echo "==== $etapa, vuelta $vuelta: $*" | tee -a "$casa/openbox.log" >>"$casa/salida.txt"
}
falla() {
    fallas=$((fallas + 1))
    echo "FALLA ($etapa, vuelta $vuelta): $*"
    marca "FALLA: $*"
    foto "falla-$etapa-$vuelta-$fallas.png" "$(xdotool getwindowfocus 2>/dev/null || echo "$ventana")" 2>/dev/null
}
# The till's window has the keyboard: the window system's focus is on it, and its capture field takes a scan, which
# F12 then charges (the payment opens only for a sale with lines), and Enter records.
tieneElTeclado() {
    local que=$1 foco=""
    for _ in $(seq 50); do
        foco=$(xdotool getwindowfocus 2>/dev/null)
        [ "$foco" = "$ventana" ] && break
        sleep 0.1
    done
    if [ "$foco" != "$ventana" ]; then
        falla "$que: el teclado quedó en «$(xdotool getwindowname "$foco" 2>/dev/null)», no en la caja"
        xdotool windowactivate --sync "$ventana" 2>/dev/null
        return 1
    fi
    xdotool type --delay 3 "$codigo"
    xdotool key Return F12
    if [ -z "$(conTeclado 'Cobrar .*')" ]; then
        falla "$que: el escaneo no llegó a la captura"
        return 1
    fi
    return 0
}
cobrarConEnter() {
    xdotool key Return
    esperarQueSeVaya 'Cobrar .*' || falla "el cobro no se cerró"
}

# Whether «Báscula conectada a esta caja» is ticked: a dark mark inside its box, where the page shows it with the
# keyboard on it.
marcada() {
    foto casilla.png
    convert "$salida/casilla.png" -crop 7x7+464+80 -colorspace gray -format "%[fx:minima<0.5?1:0]" info: 2>/dev/null
    rm -f "$salida/casilla.png"
}
# «Ticket y hardware» by keys from a fresh sale screen (1280 wide): Más, Configuración, the page, Tab to the box. Scans
# whose keys come as a busy machine sends them never switch it, and the page names it; a person's Space and Enter
# do. Back on the sale screen by Esc.
casillaDeBascula() {
    local intentos=$1
    etapa=casilla
    xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Tab Tab Tab Tab Tab
    xdotool key space
    sleep 1.5
    xdotool key Down Down Down Down Down Down Return
    sleep 1.5
    xdotool key Down Return
    sleep 3
    for _ in $(seq 12); do
        xdotool key Tab
        sleep 0.1
    done
    sleep 0.5
    # A person's Space switches it on and off: the keyboard is on it.
    xdotool key space
    sleep 0.5
    [ "$(marcada)" = 1 ] || { falla "no se llegó a «Báscula conectada a esta caja» (o el Espacio no la marcó)"; return 1; }
    xdotool key space
    sleep 0.5
    for vuelta in $(seq 1 "$intentos"); do
        marca "escaneos lentos sobre la casilla"
        xdotool type --delay 45 "$codigo" # 45 ms a key
        xdotool key Return
        sleep 0.6
        [ "$(marcada)" = 0 ] || { falla "un escaneo a 45 ms por tecla marcó la casilla"; xdotool key space; }
        # The message of a page's first scan can be gone by then: the picture is of the second.
        [ "$vuelta" = "$((intentos > 1 ? 2 : 1))" ] && foto casilla-escaneo-lento.png
        xdotool type --delay 3 "${codigo:0:6}" # a stall mid-code
        sleep 0.4
        xdotool type --delay 3 "${codigo:6}"
        xdotool key Return
        sleep 0.6
        [ "$(marcada)" = 0 ] || { falla "un escaneo con un atasco a media lectura marcó la casilla"; xdotool key space; }
        xdotool type --delay 3 "$codigo" # its Enter late
        sleep 0.6
        xdotool key Return
        sleep 0.6
        [ "$(marcada)" = 0 ] || { falla "un escaneo con su Enter tarde marcó la casilla"; xdotool key space; }
    done
    sleep 1.5
    xdotool key Return
    sleep 0.6
    [ "$(marcada)" = 1 ] || falla "el Enter de una persona no marcó la casilla"
    xdotool key Return
    sleep 0.6
    [ "$(marcada)" = 0 ] || falla "el Enter de una persona no desmarcó la casilla"
    xdotool key Escape
    sleep 1
    xdotool key Escape
    sleep 1
    xdotool key alt+Left # back to «Ventas»
    sleep 1
}

# ---- A till set up by keys: the first-use wizard, the owner's PIN, the shift, and a product registered by scan.
iniciar 1280 720
etapa=preparar
vuelta=0
xdotool type --delay 30 "Tortilleria Lupita"
xdotool key Tab
sleep 0.3
xdotool key Tab shift+Tab space Tab Return
sleep 1
xdotool key Return Return Return Return
sleep 1
xdotool type --delay 60 "Lupita"
xdotool key Return
xdotool type --delay 200 "1234"
xdotool key Return
xdotool type --delay 200 "1234"
xdotool key Return
sleep 1
xdotool key Tab Tab Return
sleep 2
xdotool type --delay 200 "1234"
xdotool key Return
sleep 2
xdotool type --delay 200 "500"
xdotool key Return
sleep 2
xdotool type --delay 3 "$codigo"
xdotool key Return
[ -n "$(conTeclado 'Producto nuevo')" ] || { echo "No se abrió el alta del catálogo" >&2; exit 1; }
xdotool type --delay 150 "10"
enterHastaQueSeVaya 'Producto nuevo'
tieneElTeclado "alta desde el catálogo" && cobrarConEnter
cerrar

for modo in "1280 720 claro" "500 720 oscuro"; do
    read -r ancho alto tema <<<"$modo"
    sqlite3 "$base" "INSERT OR REPLACE INTO configuracion (clave, valor) VALUES ('tema', '$tema')"
    iniciar "$ancho" "$alto"
    etapa="$ancho-$tema"
    vuelta=0
    xdotool type --delay 200 "1234"
    xdotool key Return
    sleep 3
    foto "$etapa-venta.png"
    if [ "$ancho" = 1280 ]; then
        casillaDeBascula "$vueltas"
        etapa="$ancho-$tema"
        vuelta=0
    fi
    for vuelta in $(seq 1 "$vueltas"); do
        # The customer chooser, its «Nuevo», a company with credit, «Guardar cliente»: both dialogs close at once.
        marca "Guardar cliente"
        xdotool key F3
        selector=$(conTeclado Cliente)
        [ -n "$selector" ] || { falla "F3 no abrió «Cliente»"; continue; }
        xdotool key Tab Return
        dialogo=$(conTeclado 'Nuevo cliente')
        [ -n "$dialogo" ] || { falla "«Nuevo» no abrió el diálogo"; xdotool key Escape; continue; }
        [ "$vuelta" = 1 ] && foto "$etapa-nuevo-cliente.png" "$dialogo"
        xdotool key shift+Tab Right Tab
        xdotool type --delay 20 "Tortilladora $vuelta"
        xdotool key Return Return Return
        xdotool type --delay 150 "5000"
        enterHastaQueSeVaya 'Nuevo cliente'
        esperarQueSeVaya 'Nuevo cliente' && esperarQueSeVaya Cliente || falla "«Guardar cliente» no cerró los diálogos"
        [ "$vuelta" = 1 ] && foto "$etapa-cliente-elegido.png"
        tieneElTeclado "Guardar cliente" && {
            [ "$vuelta" = 1 ] && foto "$etapa-cobro.png" "$(conTeclado 'Cobrar .*')"
            cobrarConEnter
        }
        # The payment recorded; then one cancelled with Esc («Regresar»), its line left on the sale and charged next.
        tieneElTeclado "cobro registrado" && {
            xdotool key Escape
            esperarQueSeVaya 'Cobrar .*' || falla "Esc no cerró el cobro"
        }
        tieneElTeclado "cobro cancelado" && cobrarConEnter
        # The chooser and its «Nuevo» cancelled with Esc, one after the other.
        marca "Esc en «Nuevo cliente» y en «Cliente»"
        xdotool key F3
        if [ -n "$(conTeclado Cliente)" ]; then
            xdotool key Tab Return
            if [ -n "$(conTeclado 'Nuevo cliente')" ]; then
                xdotool key Escape
                esperarQueSeVaya 'Nuevo cliente' || falla "Esc no cerró «Nuevo cliente»"
                [ -n "$(conTeclado Cliente)" ] || falla "tras Esc en «Nuevo cliente» el teclado no está en «Cliente»"
            fi
            marca "Esc en «Cliente»"
            xdotool key Escape
            esperarQueSeVaya Cliente || falla "Esc no cerró «Cliente»"
        else
            falla "F3 no abrió «Cliente»"
        fi
        tieneElTeclado "Esc en el selector" && cobrarConEnter
        # The question before closing with a sale on screen: Enter keeps selling.
        xdotool type --delay 3 "$codigo"
        xdotool key Return
        sleep 0.3
        xdotool key --clearmodifiers alt+F4
        if pregunta=$(conTeclado '¿Cerrar Quorvel POS\?'); then
            [ "$vuelta" = 1 ] && foto "$etapa-pregunta.png" "$pregunta"
            xdotool key Return
            esperarQueSeVaya '¿Cerrar Quorvel POS\?' || falla "Enter no cerró la pregunta"
            tieneElTeclado "seguir vendiendo" && cobrarConEnter
        else
            falla "Alt+F4 con una venta en pantalla no preguntó"
        fi
        echo "vuelta $vuelta ($etapa): $fallas fallas hasta ahora"
    done
    cerrar
done
echo "Capturas en $salida; registros del gestor de ventanas y de la caja en $casa"
echo "Fallas: $fallas"
[ "$fallas" = 0 ]
