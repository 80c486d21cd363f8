/*
 * Puts the navigation, the notices and the current section together and keeps them in line with
 * the session. Both bars send their clicks to ir(), which stores the index and calls redibujar();
 * changes of the state lead there as well. redibujar() is the one place that works out the
 * permitted sections, drops screens no longer allowed, creates the chosen one when first needed
 * and marks it in both bars. acomodar() separately picks which bar is visible by the room
 * available.
 */
#include "pantallas/principal/pantalla_principal.h"

#include "dialogos/salir.h"
#include "estado/estado.h"
#include "pantallas/clientes/pantalla_clientes.h"
#include "pantallas/inventario/pantalla_inventario.h"
#include "pantallas/principal/aviso_actualizacion.h"
#include "pantallas/principal/aviso_base_danada.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/productos/pantalla_productos.h"
#include "pantallas/venta/pantalla_venta.h"
#include "tema.h"
#include "widgets/adaptable.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>

namespace pos::app {

// "Ventas" has to stay first, because alVentas() takes index 0 for it. Names must be distinct,
// since redibujar() keys the screens by them. Each `crear` returns a widget without a parent,
// which the stack adopts.
QList<Seccion> secciones(const std::function<bool(Permiso)>& puede) {
    QList<Seccion> lista;
    lista.append({QStringLiteral("ventas"), QStringLiteral("Ventas"), Icono::ventas,
                  [](EstadoApp& estado) -> QWidget* { return new PantallaVenta(estado); }});
    lista.append({QStringLiteral("clientes"), QStringLiteral("Clientes"), Icono::clientes,
                  [](EstadoApp& estado) -> QWidget* { return new PantallaClientes(estado); }});
    if (puede(Permiso::administrarCatalogo)) {
        lista.append({QStringLiteral("productos"), QStringLiteral("Productos"), Icono::productos,
                      [](EstadoApp& estado) -> QWidget* { return new PantallaProductos(estado); }});
    }
    // Either permission is enough, so positions vary by user: with only verReportes index 2 is
    // "Inventario", with administrarCatalogo it is "Productos".
    if (puede(Permiso::administrarCatalogo) || puede(Permiso::verReportes)) {
        lista.append({QStringLiteral("inventario"), QStringLiteral("Inventario"), Icono::inventario,
                      [](EstadoApp& estado) -> QWidget* { return new PantallaInventario(estado); }});
    }
    lista.append({QStringLiteral("mas"), QStringLiteral("Más"), Icono::mas,
                  [](EstadoApp& estado) -> QWidget* { return new PantallaMas(estado); }});
    return lista;
}

// ---- PantallaPrincipal ----

PantallaPrincipal::PantallaPrincipal(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_riel(new BarraNavegacion(Qt::Vertical)), m_divisor(new QFrame),
      m_barraInferior(new BarraNavegacion(Qt::Horizontal)), m_ranuraAviso(new QWidget),
      m_contenido(new QStackedWidget) {
    setObjectName(QStringLiteral("principal"));

    m_divisor->setObjectName(QStringLiteral("divisor"));
    m_divisor->setFrameShape(QFrame::VLine);
    m_divisor->setFrameShadow(QFrame::Plain);
    m_divisor->setFixedWidth(1);
    m_divisor->setForegroundRole(QPalette::Midlight);
    m_ranuraAviso->setObjectName(QStringLiteral("ranuraAviso"));
    auto* capaAviso = new QVBoxLayout(m_ranuraAviso);
    capaAviso->setContentsMargins(0, 0, 0, 0);
    capaAviso->setSpacing(0);
    capaAviso->addWidget(new AvisoActualizacion(m_estado));
    capaAviso->addWidget(new AvisoBaseDanada(m_estado));
    m_contenido->setObjectName(QStringLiteral("contenido"));

    auto* interior = new QWidget;
    interior->setFocusProxy(m_contenido); // the keyboard goes to the section shown
    auto* columna = new QVBoxLayout;
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(m_ranuraAviso);
    columna->addWidget(m_contenido, 1);
    columna->addWidget(m_barraInferior);
    auto* fila = new QHBoxLayout(interior);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    fila->addWidget(m_riel);
    fila->addWidget(m_divisor);
    fila->addLayout(columna, 1);

    m_marco = new SalirConDobleAtras(
        m_estado, interior, [this] { return alVentas(); }, this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_marco);
    setFocusProxy(m_marco);

    // Both bars are kept up to date, the hidden one too, so switching between them on a resize
    // needs no further work.
    for (BarraNavegacion* barra : {m_riel, m_barraInferior}) {
        connect(barra, &BarraNavegacion::elegida, this, &PantallaPrincipal::ir);
    }
    connect(&m_estado, &EstadoApp::cambio, this, [this] { redibujar(); });
    redibujar();
    acomodar();
}

QStringList PantallaPrincipal::nombresSecciones() const {
    QStringList nombres;
    for (const Seccion& s : m_secciones) {
        nombres << s.nombre;
    }
    return nombres;
}

QWidget* PantallaPrincipal::pantallaActual() const {
    // Null until a first screen has been created; the qobject_cast in keyPressEvent() accepts
    // that.
    return m_contenido->currentWidget();
}

void PantallaPrincipal::ir(int indice) {
    // Stored unchecked: redibujar() brings it into range before using it.
    m_indice = indice;
    redibujar();
}

bool PantallaPrincipal::alVentas() {
    // The result says whether a move was made: false means "Ventas" was already the section shown.
    if (m_indice == 0) {
        return false;
    }
    ir(0);
    return true;
}

void PantallaPrincipal::redibujar() {
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        return; // logged out: the router replaces this screen
    }
    const Sesion actual = *sesion;
    QList<Seccion> lista = secciones([&actual](Permiso p) { return actual.puede(p); });
    QStringList nombres;
    for (const Seccion& s : lista) {
        nombres << s.nombre;
    }
    // m_secciones starts empty, so the first pass with a session always fills the bars. Later
    // passes with the same names keep the buttons and screens as they are.
    if (nombres != nombresSecciones()) {
        // Screens of sections that went away go with them.
        for (auto it = m_pantallas.begin(); it != m_pantallas.end();) {
            if (!nombres.contains(it.key())) {
                // Deleting the screen also removes it from the stack. erase() returns the next
                // entry, so the iterator advances only in the other branch.
                delete it.value().data();
                it = m_pantallas.erase(it);
            } else {
                ++it;
            }
        }
        m_secciones = std::move(lista);
        m_riel->ponerSecciones(m_secciones);
        m_barraInferior->ponerSecciones(m_secciones);
    }
    // The list always has at least three sections, so the upper limit is never below 2. The
    // position is kept, not the section: going from five sections to three turns index 4 into 2,
    // which is "Más".
    m_indice = std::clamp(m_indice, 0, static_cast<int>(m_secciones.size()) - 1);
    const Seccion& elegida = m_secciones[m_indice];
    // Screens are created on the first visit and then kept, so returning to a section finds it as
    // it was left. A name not seen before gets a null entry here, which the next test fills.
    QPointer<QWidget>& pantalla = m_pantallas[elegida.nombre];
    if (!pantalla) {
        pantalla = elegida.crear(m_estado);
        m_contenido->addWidget(pantalla);
    }
    // Must be read before setCurrentWidget(). The first widget added to an empty stack becomes
    // current at once, so this is false for the very first screen.
    const bool cambia = m_contenido->currentWidget() != pantalla;
    m_contenido->setCurrentWidget(pantalla);
    m_contenido->setFocusProxy(pantalla);
    m_riel->ponerElegida(m_indice);
    m_barraInferior->ponerElegida(m_indice);
    // The keyboard moves only on a real change of section; other changes of the state leave the
    // focus where the user has it.
    if (cambia && isVisible()) {
        pantalla->setFocus(Qt::OtherFocusReason);
    }
}

void PantallaPrincipal::acomodar() {
    // The rail and its divider show together, and the bottom bar exactly when they do not.
    const bool compacto = esCompacto(this);
    m_riel->setVisible(!compacto);
    m_divisor->setVisible(!compacto);
    m_barraInferior->setVisible(compacto);
}

void PantallaPrincipal::keyPressEvent(QKeyEvent* evento) {
    // A scan with the keyboard on the rail adds its product: its digits would otherwise vanish and its Enter press the
    // section under the keyboard.
    if (auto* venta = qobject_cast<PantallaVenta*>(pantallaActual()); venta && venta->llevarACaptura(evento)) {
        return;
    }
    // Other sections, and keys that the sales screen does not take, get the usual handling.
    QWidget::keyPressEvent(evento);
}

void PantallaPrincipal::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    acomodar();
}

void PantallaPrincipal::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    acomodar();
}

} // namespace pos::app
