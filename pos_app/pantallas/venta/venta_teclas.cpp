// The sale screen's keys, all of them here. The map, by where the keyboard is:
//
// Anywhere in the screen (shortcuts; a dialog or a sheet over it keeps its own keys):
//   F12          charge the sale (nothing without lines)
//   F3           choose the customer            Shift+F3   take the customer off
//   F2           the quick actions
//   Esc          with a line chosen, drop the choice; else remove every line (customer, status line and text stay)
//
// In the capture field, one filter (eventFilter), asked in this order:
//   1. the suggestions, while they show (PanelCaptura::teclaDeSugerencias):
//        Down / Up   mark the next / the one before (Up from the first marks none)
//        Enter       pick the one marked (with none, Enter captures the text)
//   2. a held key: the repeats of a line's key (below) do nothing, wherever the first press left the keyboard
//   3. the lines, while the field is empty and shows no suggestion:
//        Up / Down   choose a line (from the field, Up the last one, Down the first)
//        Supr "quitar", + "unaMas", - "unaMenos", * "pesarDeNuevo", Ctrl+L "elegirLote", the menu key or
//        Shift+F10 "descuento" act on the line chosen (accionDeTecla); anything typed goes into the field and drops
//        the choice
//   Enter (not taken above) captures the text, as a scanner's Enter does.
//
// On a button of the screen (Tab reaches them in the screen's order): Space or Enter presses it, the line keys act on
// the button's line, and a letter or a digit goes on to the capture field with the keyboard (llevarACaptura), so that a
// scan adds its product wherever the keyboard was. A scan that ends in a dialog or a sheet over the screen adds
// nothing there: the window says so (avisoDeEscaneo).
#include "pantallas/venta/lista_renglones.h"
#include "pantallas/venta/panel_captura.h"
#include "pantallas/venta/pantalla_venta.h"
#include "pantallas/venta/renglon_venta.h"
#include "widgets/escaner.h"
#include "widgets/teclado.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include <algorithm>

namespace pos::app {

void PantallaVenta::armarTeclas() {
    const auto tecla = [this](QKeySequence secuencia, std::function<void()> hacer) {
        auto* atajo = new QShortcut(secuencia, this);
        atajo->setContext(Qt::WidgetWithChildrenShortcut);
        // A key held down acts once.
        atajo->setAutoRepeat(false);
        connect(atajo, &QShortcut::activated, this, std::move(hacer));
    };
    tecla(QKeySequence(Qt::Key_F12), [this] { cobrar(); });
    tecla(QKeySequence(Qt::Key_F3), [this] { elegirCliente(); });
    tecla(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (m_cliente) {
            quitarCliente();
        }
    });
    // The quick actions by keys too: the sheet takes the keyboard (Tab, Enter) and gives it back to the capture.
    tecla(QKeySequence(Qt::Key_F2), [this] { accesosRapidos(); });
    tecla(QKeySequence(Qt::Key_Escape), [this] { escape(); });

    m_captura->edicion()->setToolTip(
        QStringLiteral("Con sugerencias, ↓ y ↑ marcan una y Enter la agrega. Con el campo vacío, ↑ y ↓ eligen un "
                       "renglón: Supr lo quita, + y - agregan o quitan una, * lo pesa de nuevo, Ctrl+L elige su lote, "
                       "Menú o Mayús+F10 le da un descuento; Esc deja de elegirlo"));
    m_captura->edicion()->installEventFilter(this);

    // A product scanned while a dialog over the sale has the keyboard is not added: the dialog says so.
    avisoDeEscaneo(this, [](const QString& codigo) {
        return QStringLiteral("No se agregó el código ") + codigo +
               QStringLiteral(" a la venta: termina con esta ventana y vuelve a escanearlo");
    });
}

void PantallaVenta::escape() {
    if (m_lista->elegida()) {
        m_lista->elegir(std::nullopt);
        return;
    }
    quitarTodo();
}

bool PantallaVenta::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_captura->edicion()) {
        switch (evento->type()) {
        case QEvent::KeyPress: {
            const auto& tecla = *static_cast<QKeyEvent*>(evento);
            if (m_captura->teclaDeSugerencias(tecla) || teclaSostenida(tecla) || teclaDeRenglon(tecla)) {
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            // The menu key as the window system reports it (on some systems Shift+F10 too): the chosen line's
            // discount rather than the field's own menu.
            const auto* menu = static_cast<QContextMenuEvent*>(evento);
            if (menu->reason() == QContextMenuEvent::Keyboard && enElegida(QStringLiteral("descuento"))) {
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_lista->verEleccion(evento->type() == QEvent::FocusIn);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

bool PantallaVenta::teclaSostenida(const QKeyEvent& tecla) const {
    // The first press did what it does (a line one less, gone, its dialog open); its repeats neither do it again nor
    // type "---" into the empty field, where the next scan would read them.
    return tecla.isAutoRepeat() && accionDeTecla(tecla) && m_captura->edicion()->text().isEmpty();
}

bool PantallaVenta::entreRenglones() const {
    // Only while nothing is typed: digits and letters, + and - in a name ("Coca-Cola") go into the field.
    return !m_venta.vacia() && m_captura->edicion()->text().isEmpty() && sugerenciasProductos().empty() &&
           sugerenciasCatalogo().empty();
}

bool PantallaVenta::teclaDeRenglon(const QKeyEvent& tecla) {
    if (!entreRenglones()) {
        return false;
    }
    const bool flecha = tecla.key() == Qt::Key_Up || tecla.key() == Qt::Key_Down;
    if (flecha && !(tecla.modifiers() & ~Qt::KeypadModifier)) {
        moverEleccion(tecla.key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    const auto cual = accionDeTecla(tecla);
    return cual && enElegida(*cual);
}

bool PantallaVenta::enElegida(const QString& cual) {
    const int posicion = m_lista->elegida() ? m_venta.posicionDe(*m_lista->elegida()) : -1;
    if (!entreRenglones() || posicion < 0) {
        return false;
    }
    // A key the chosen line has no button for (+ on a line sold by weight) does nothing.
    const RenglonVenta* fila = m_lista->filas().value(posicion);
    if (fila && fila->tieneAccion(cual)) {
        accionRenglon(posicion, cual);
    }
    return true;
}

void PantallaVenta::moverEleccion(int paso) {
    // From the field, Down comes to the first line and Up to the last (the one just captured); then they move one
    // line at a time and stop at either end.
    const int cuantos = m_venta.cantidadRenglones();
    const int actual = m_lista->elegida() ? m_venta.posicionDe(*m_lista->elegida()) : -1;
    const int nueva = actual < 0 ? (paso > 0 ? 0 : cuantos - 1) : std::clamp(actual + paso, 0, cuantos - 1);
    m_lista->elegir(m_venta.renglones()[static_cast<size_t>(nueva)].clave);
}

bool PantallaVenta::llevarACaptura(QKeyEvent* evento) {
    return isVisible() && llevarTeclaAlCampo(m_captura->edicion(), evento);
}

void PantallaVenta::keyPressEvent(QKeyEvent* evento) {
    if (!llevarACaptura(evento)) {
        QWidget::keyPressEvent(evento);
    }
}

} // namespace pos::app
