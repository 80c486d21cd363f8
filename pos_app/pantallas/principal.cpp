/*
 * Builds the navigation for the logged-in user and shows one section's screen at a time. A click
 * on either bar emits an index, ir stores it, and redibujar does the rest: it works out the
 * sections from the session's permissions, rebuilds both bars when the names differ, creates the
 * chosen screen if it is missing and marks its destination. The state's change signal enters at
 * the same redibujar, so a change of permissions and a click follow one path. The window's size
 * only decides, in acomodar, which of the two bars is visible.
 */
#include "pantallas/principal.h"

#include "comun/adaptable.h"
#include "comun/estilo.h"
#include "comun/mensajes.h"
#include "comun/salir.h"
#include "estado.h"
#include "pantallas/aviso_base_danada.h"
#include "pantallas/clientes.h"
#include "pantallas/mas.h"
#include "pantallas/productos/pantalla_productos.h"
#include "pantallas/venta.h"
#include "tema.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

namespace pos::app {

namespace {

// The content of a section whose screen is not part of this version yet: its name, and nothing to do.
QWidget* seccionPendiente(const QString& id, const QString& nombre) {
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("seccion_") + id);
    auto* titulo = new QLabel(nombre, pagina);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setAlignment(Qt::AlignCenter);
    hacerTextoSecundario(titulo);
    hacerTitulo(titulo, 1.8);
    auto* capa = new QVBoxLayout(pagina);
    capa->addStretch();
    capa->addWidget(titulo);
    capa->addStretch();
    return pagina;
}

Seccion pendiente(const QString& id, const QString& nombre, Icono icono) {
    // Both strings are captured by value because the creator runs later, when the section is first
    // chosen, and the references may be gone by then.
    return {id, nombre, icono, [id, nombre](EstadoApp&) { return seccionPendiente(id, nombre); }};
}

constexpr int kAnchoRiel = 88;
constexpr int kAltoBarra = 72;

} // namespace

// "Ventas" must stay first, since alVentas treats index 0 as home. Three sections need no
// permission, so the list is never empty and redibujar can clamp an index into it.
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
    // Either permission is enough, so positions vary by user: "Inventario" is at index 3 with
    // administrarCatalogo, but at 2 with verReportes alone.
    if (puede(Permiso::administrarCatalogo) || puede(Permiso::verReportes)) {
        lista.append(pendiente(QStringLiteral("inventario"), QStringLiteral("Inventario"), Icono::inventario));
    }
    lista.append({QStringLiteral("mas"), QStringLiteral("Más"), Icono::mas,
                  [](EstadoApp& estado) -> QWidget* { return new PantallaMas(estado); }});
    return lista;
}

// ---- Destino ----

Destino::Destino(const Seccion& seccion, QWidget* padre) : QAbstractButton(padre), m_icono(seccion.icono) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    setObjectName(QStringLiteral("destino_") + seccion.id);
    setText(seccion.nombre);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(seccion.nombre);
}

QSize Destino::sizeHint() const {
    // The height adds up what paintEvent draws: 4 above the mark, 32 of mark, 4 of gap, the text
    // and 8 below. A font 16 pixels high gives 64.
    return {std::max(72, fontMetrics().horizontalAdvance(text()) + 16), 4 + 32 + 4 + fontMetrics().height() + 8};
}

QSize Destino::minimumSizeHint() const {
    // 56 is the width of the mark, so a narrow bar can squeeze a destination that far; the label
    // is then elided.
    return {56, sizeHint().height()};
}

void Destino::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    const QRectF marca(width() / 2.0 - 28, 4, 56, 32);
    if (isChecked() || underMouse() || hasFocus()) {
        QColor fondo = colorSuperficieTenue(paleta);
        if (!isChecked()) {
            // Focus wins over hover when both apply, and the chosen destination keeps the full
            // colour, so the three states stay distinguishable.
            fondo.setAlphaF(hasFocus() ? 0.8 : 0.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(marca, 16, 16);
    }
    const QColor tinta = isChecked() ? colorSobreSuperficieTenue(paleta) : colorTextoSecundario(paleta);
    // The 24 pixel picture sits centred in the 32 pixel mark, hence top 8 = 4 + (32 - 24) / 2.
    icono(m_icono, tinta, isChecked()).paint(&p, QRect(qRound(marca.center().x()) - 12, 8, 24, 24));
    QFont fuente = font();
    fuente.setPointSizeF(fuente.pointSizeF() * 0.9);
    fuente.setBold(isChecked());
    p.setFont(fuente);
    p.setPen(isChecked() ? paleta.color(QPalette::WindowText) : colorTextoSecundario(paleta));
    // The text is measured with the reduced, possibly bold font it is drawn in; measuring with the
    // widget's own font would cut it at the wrong place.
    p.drawText(QRect(0, 40, width(), height() - 40), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(fuente).elidedText(text(), Qt::ElideRight, width() - 4));
}

// ---- BarraNavegacion ----

BarraNavegacion::BarraNavegacion(Qt::Orientation orientacion, QWidget* padre)
    : QWidget(padre), m_orientacion(orientacion) {
    auto* capa = new QBoxLayout(orientacion == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    if (orientacion == Qt::Vertical) {
        setObjectName(QStringLiteral("riel"));
        setFixedWidth(kAnchoRiel);
        capa->setContentsMargins(4, 12, 4, 12);
        capa->setSpacing(8);
        // This stretch stays last: ponerSecciones inserts the destinations before it, which keeps
        // them at the top of the rail.
        capa->addStretch();
    } else {
        setObjectName(QStringLiteral("barraInferior"));
        setProperty(kPropiedadPie, true); // messages show above it
        setFixedHeight(kAltoBarra);
        capa->setContentsMargins(4, 6, 4, 6);
        capa->setSpacing(0);
    }
}

void BarraNavegacion::ponerSecciones(const QList<Seccion>& secciones) {
    // Deleting a button also takes it out of the layout, so the insert positions below start again
    // from 0.
    for (Destino* d : std::as_const(m_destinos)) {
        delete d;
    }
    m_destinos.clear();
    auto* capa = static_cast<QBoxLayout*>(layout());
    for (int i = 0; i < secciones.size(); ++i) {
        auto* destino = new Destino(secciones[i], this);
        // The captured index is a position in this list only, which is why a changed list needs
        // new buttons.
        connect(destino, &QAbstractButton::clicked, this, [this, i] { emit elegida(i); });
        if (m_orientacion == Qt::Vertical) {
            destino->setFixedWidth(kAnchoRiel - 8);
            capa->insertWidget(i, destino);
        } else {
            destino->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            capa->addWidget(destino, 1);
        }
        m_destinos.append(destino);
    }
}

// Sets every button, not just the new one: a click on a checkable button toggles it, so clicking
// the section already chosen would leave it unmarked. setChecked does not emit clicked, so this
// cannot loop back into ir.
void BarraNavegacion::ponerElegida(int indice) {
    for (int i = 0; i < m_destinos.size(); ++i) {
        m_destinos[i]->setChecked(i == indice);
    }
}

QStringList BarraNavegacion::nombres() const {
    QStringList lista;
    for (const Destino* d : m_destinos) {
        lista << d->text();
    }
    return lista;
}

void BarraNavegacion::paintEvent(QPaintEvent*) {
    if (m_orientacion == Qt::Horizontal) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::AlternateBase));
        p.setPen(palette().color(QPalette::Midlight));
        p.drawLine(0, 0, width(), 0);
    }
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

    for (BarraNavegacion* barra : {m_riel, m_barraInferior}) {
        connect(barra, &BarraNavegacion::elegida, this, &PantallaPrincipal::ir);
    }
    connect(&m_estado, &EstadoApp::cambio, this, [this] { redibujar(); });
    // The signal only reports later changes, so the first section is built here.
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
    return m_contenido->currentWidget();
}

// The index is not checked here; redibujar clamps it, so -1 becomes the first section and 9 the
// last.
void PantallaPrincipal::ir(int indice) {
    m_indice = indice;
    redibujar();
}

// Returning false on the first section tells the frame that the back action was not used up here.
bool PantallaPrincipal::alVentas() {
    if (m_indice == 0) {
        return false;
    }
    ir(0);
    return true;
}

// May run at every state change: with the same sections and index it keeps the bars, the screens
// and the focus as they are.
void PantallaPrincipal::redibujar() {
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        return; // logged out: the router replaces this screen
    }
    const Sesion actual = *sesion;
    // The lambda borrows the local session, which works because secciones calls it before
    // returning and no section keeps it.
    QList<Seccion> lista = secciones([&actual](Permiso p) { return actual.puede(p); });
    QStringList nombres;
    for (const Seccion& s : lista) {
        nombres << s.nombre;
    }
    // The names are also the keys of m_pantallas, so comparing them is enough to tell whether bars
    // and screens still match.
    if (nombres != nombresSecciones()) {
        // Screens of sections that went away go with them.
        for (auto it = m_pantallas.begin(); it != m_pantallas.end();) {
            if (!nombres.contains(it.key())) {
                // Deleting the screen also removes it from the stack, and whatever was typed in it
                // is lost; a null pointer is harmless.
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
    // A shorter list can leave the index past its end: going from five sections to three turns
    // index 4 into 2.
    m_indice = std::clamp(m_indice, 0, static_cast<int>(m_secciones.size()) - 1);
    const Seccion& elegida = m_secciones[m_indice];
    // For a section not visited yet, the lookup inserts a null pointer, which the next lines fill
    // through this reference.
    QPointer<QWidget>& pantalla = m_pantallas[elegida.nombre];
    if (!pantalla) {
        pantalla = elegida.crear(m_estado);
        // The stack becomes the parent of the screen and so owns it; the map only watches it.
        m_contenido->addWidget(pantalla);
    }
    const bool cambia = m_contenido->currentWidget() != pantalla;
    m_contenido->setCurrentWidget(pantalla);
    m_contenido->setFocusProxy(pantalla);
    m_riel->ponerElegida(m_indice);
    m_barraInferior->ponerElegida(m_indice);
    // Focus moves only when another screen comes up, so a state change does not pull the cursor
    // out of a field being typed in.
    if (cambia && isVisible()) {
        pantalla->setFocus(Qt::OtherFocusReason);
    }
}

// Exactly one bar shows at a time, and the divider goes with the rail. Both are kept up to date
// while hidden, so switching needs no rebuild.
void PantallaPrincipal::acomodar() {
    const bool compacto = esCompacto(this);
    m_riel->setVisible(!compacto);
    m_divisor->setVisible(!compacto);
    m_barraInferior->setVisible(compacto);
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
