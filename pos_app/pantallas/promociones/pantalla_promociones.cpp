/*
 * Shows the promotions as rows with a switch each, under a header and with a floating button for a
 * new one. consultar watches the stored data and passes each reading to mostrar, which throws the
 * old rows away and builds new ones. A switch only emits a request; activar sends it to the
 * service, and the new value comes back through the next reading. The event filter on the button
 * and the switches handles Enter and the arrow keys, and colocarBoton keeps the button in its
 * corner on every resize.
 */
#include "pantallas/promociones/pantalla_promociones.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/promociones/dialogo_promocion.h"
#include "pantallas/promociones/interruptor_pedido.h"
#include "widgets/cabecera.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Gap between the floating button and the right and bottom edges. A button 48 high reaches 64
// pixels up from the bottom, within the 90 left free under the last row.
constexpr int kMargenBotonPromociones = 16;
// Free room under the last row, so that the floating button never covers it.
constexpr int kEspacioFinalPromociones = 90;

// Basis points as a whole percentage, halves away from zero (1250 gives 13).
QString porcentaje(qint64 puntosBase) {
    // Integer division cuts towards zero, so a negative value is turned positive, rounded and
    // turned back: -1250 becomes -(1300 / 100), which is -13, and 1249 gives 1299 / 100, which is
    // 12.
    const qint64 entero = puntosBase >= 0 ? (puntosBase + 50) / 100 : -((-puntosBase + 50) / 100);
    return QString::number(entero);
}

} // namespace

QString describirPromocion(const db::Promocion& p) {
    if (p.tipo == codigo(TipoPromocion::paquete)) {
        // 10000 basis points are 100 %, so m of every n units are free and the short form tells
        // how many are paid: n = 3 with m = 1 gives "3×2".
        if (p.porcentajePb == 10000) {
            return QString::number(p.n) + QStringLiteral("×") + QString::number(p.n - p.m);
        }
        return QStringLiteral("Cada %1, %2 con ").arg(p.n).arg(p.m) + porcentaje(p.porcentajePb) +
               QStringLiteral(" % de descuento");
    }
    if (p.tipo == codigo(TipoPromocion::mayoreo)) {
        return QStringLiteral("Desde ") + formatearCantidad(p.cantidadMinima) + QStringLiteral(": ") +
               formatearPesos(p.precio) + QStringLiteral(" c/u");
    }
    // Any kind other than the two above ends here and is described by its percentage alone.
    return porcentaje(p.porcentajePb) + QStringLiteral(" % de descuento");
}

QString detallePromocion(const db::Promocion& p) {
    QStringList partes{describirPromocion(p)};
    // One date is enough for the range; the absent end is written as a word, as in "del inicio al
    // 2025-03-31".
    if (p.desde || p.hasta) {
        partes << QStringLiteral("del ") + p.desde.value_or(QStringLiteral("inicio")) + QStringLiteral(" al ") +
                      p.hasta.value_or(QStringLiteral("fin"));
    }
    // Absent days and an empty text are treated alike: the part is left out.
    if (p.diasSemana && !p.diasSemana->isEmpty()) {
        partes << QStringLiteral("días ") + *p.diasSemana;
    }
    return partes.join(QStringLiteral(" · "));
}

// ---- RenglonPromocion ----

RenglonPromocion::RenglonPromocion(const db::Promocion& promocion, QWidget* padre)
    : QWidget(padre), m_promocion(promocion), m_detalle(new QLabel(detallePromocion(promocion))),
      m_interruptor(new InterruptorPedido) {
    setObjectName(QStringLiteral("renglonPromocion"));
    auto* nombre = new QLabel(promocion.nombre);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setWordWrap(true);
    nombre->setFont(fuenteEscalada(nombre, 1.05, true));
    m_detalle->setObjectName(QStringLiteral("detalle"));
    m_detalle->setWordWrap(true);
    hacerTextoSecundario(m_detalle);
    m_interruptor->setObjectName(QStringLiteral("activo"));
    // Setting the stored value here asks for nothing, since pedido is emitted only from
    // nextCheckState.
    m_interruptor->setChecked(promocion.activo);
    // The switch has no text of its own, so a screen reader needs the promotion's name to tell one
    // from another.
    m_interruptor->setAccessibleName(promocion.nombre);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre);
    textos->addWidget(m_detalle);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 10, 16, 10);
    capa->setSpacing(16);
    // The texts take all the width left over by the switch, whose size is fixed, and wrap inside
    // it.
    capa->addLayout(textos, 1);
    capa->addWidget(m_interruptor);
}

QString RenglonPromocion::detalle() const {
    return m_detalle->text();
}

// ---- PantallaPromociones ----

PantallaPromociones::PantallaPromociones(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera), m_zona(new QStackedWidget),
      m_vacio(new QLabel(QStringLiteral("Sin promociones"))),
      m_nueva(new QPushButton(QStringLiteral("Nueva promoción"), this)) {
    setObjectName(QStringLiteral("promociones"));
    // The page lies over another screen, which would show through a child widget that fills no
    // background.
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Promociones"));
    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });

    m_vacio->setObjectName(QStringLiteral("vacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    hacerTextoSecundario(m_vacio);
    auto* filas = new QWidget;
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, kEspacioFinalPromociones);
    m_capaFilas->setSpacing(0);
    // The stretch must stay the last item: it pushes the rows to the top, and mostrar inserts each
    // row just before it.
    m_capaFilas->addStretch();
    auto* desplazable = nuevoDesplazable(filas);
    desplazable->setObjectName(QStringLiteral("lista"));
    // The order of the pages matters: mostrar selects 0 for the empty text and 1 for the rows, and
    // eventFilter takes widget 1 as the scroll area.
    m_zona->addWidget(m_vacio);
    m_zona->addWidget(desplazable);

    m_nueva->setObjectName(QStringLiteral("nuevaPromocion"));
    m_nueva->setMinimumHeight(48);
    m_nueva->setIconSize(QSize(22, 22));
    m_nueva->setAutoDefault(false);
    m_nueva->setCursor(Qt::PointingHandCursor);
    hacerBotonPrincipal(m_nueva);
    seguirTema(m_nueva, [this] {
        m_nueva->setIcon(icono(Icono::porcentaje, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_nueva, &QPushButton::clicked, this, [this] { nuevaPromocion(); });
    // The filter makes Enter press this button, which otherwise answers to Space.
    m_nueva->installEventFilter(this);

    // The floating button is left out of this layout on purpose; colocarBoton sets its geometry so
    // that it can lie over the rows.
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(m_zona, 1);
    setFocusProxy(m_nueva);
    // A change elsewhere (a sync, another screen) reads the list again; the old rows stay until it arrives.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { consultar(); });
    // The first reading comes last, once the layout and the pages that mostrar fills exist.
    consultar();
}

void PantallaPromociones::consultar() {
    // Each call replaces the receiver given to vigilar, so there is at most one at a time and
    // readings do not pile up. On the first call the pointer is null, and deleting null does
    // nothing.
    delete m_consulta.data();
    auto* receptor = new QObject(this);
    m_consulta = receptor;
    m_estado.vigilar(
        {QStringLiteral("promociones"), QStringLiteral("registros_ajenos")}, receptor,
        [](Servicios& s) { return s.promociones.todas(); },
        [this](std::vector<db::Promocion> promociones) { mostrar(promociones); });
}

// Rebuilds every row from the reading. Row pointers taken from renglones() before this call are
// dangling after it, so a promotion has to be remembered by its id.
void PantallaPromociones::mostrar(const std::vector<db::Promocion>& promociones) {
    // The keyboard stays on the same promotion's switch across readings.
    QString conFoco;
    for (RenglonPromocion* r : std::as_const(m_renglones)) {
        // The window's focusWidget() still names the switch while the window is inactive, when
        // hasFocus() would be false.
        if (window()->focusWidget() == r->interruptor()) {
            conFoco = r->promocion().id;
        }
        delete r;
    }
    m_renglones.clear();
    for (const auto& p : promociones) {
        auto* renglon = new RenglonPromocion(p);
        // The id is captured by value because the vector behind p is gone by the time the switch
        // is used.
        connect(renglon->interruptor(), &InterruptorPedido::pedido, this,
                [this, id = p.id](bool activo) { activar(id, activo); });
        renglon->interruptor()->installEventFilter(this);
        // The last position belongs to the stretch: with only the stretch present the first row
        // goes in at 0, the next at 1, which keeps the order of the reading.
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
        m_renglones.append(renglon);
    }
    m_zona->setCurrentIndex(promociones.empty() ? 0 : 1);
    // Focus is given back only after the list page is current, since a widget on a hidden page
    // cannot take it. If the promotion is no longer in the reading, no row matches.
    for (RenglonPromocion* r : std::as_const(m_renglones)) {
        if (r->promocion().id == conFoco) {
            r->show(); // now, so that it can take the keyboard at once
            r->interruptor()->setFocus(Qt::OtherFocusReason);
        }
    }
    // Set before the signal, so that a listener of actualizada already finds leida() true and the
    // new rows in place.
    m_leida = true;
    emit actualizada();
}

QString PantallaPromociones::textoVacio() const {
    return m_zona->currentWidget() == m_vacio ? m_vacio->text() : QString();
}

void PantallaPromociones::activar(const QString& id, bool activo) {
    const auto& sesion = m_estado.sesion();
    // Without a logged-in user the request is dropped silently and the switch stays as it was.
    if (!sesion) {
        return;
    }
    // The switch moves when the list is read again after the change; a refusal leaves it as it was.
    entregar(
        m_estado.bd([sesion = *sesion, id, activo](Servicios& s) { s.promociones.activar(sesion, id, activo); }), this,
        [] {}, [this](std::exception_ptr error) { mostrarMensaje(this, mensajeError(error)); });
}

void PantallaPromociones::nuevaPromocion() {
    // The future is not kept: a stored promotion reaches the list through the watch set up in
    // consultar.
    nuevaPromocionDialogo(this, m_estado);
}

bool PantallaPromociones::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (objeto == m_nueva && (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)) {
            m_nueva->click();
            return true;
        }
        if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
            for (qsizetype i = 0; i < m_renglones.size(); ++i) {
                if (m_renglones[i]->interruptor() == objeto) {
                    // From row 0, Up gives -1 and nothing moves; the same holds for Down on the
                    // last row, so the focus does not wrap around.
                    const qsizetype destino = i + (tecla == Qt::Key_Down ? 1 : -1);
                    if (destino >= 0 && destino < m_renglones.size()) {
                        m_renglones[destino]->interruptor()->setFocus(Qt::TabFocusReason);
                        if (auto* area = qobject_cast<QScrollArea*>(m_zona->widget(1))) {
                            // Moving the focus by code may land on a row outside the visible part,
                            // so the list is scrolled to it.
                            area->ensureWidgetVisible(m_renglones[destino], 0, 0);
                        }
                    }
                    // The key is consumed even at the ends; otherwise the base button would apply
                    // its own arrow key handling and move the focus elsewhere.
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void PantallaPromociones::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocarBoton();
}

void PantallaPromociones::colocarBoton() {
    // A hint of 150 by 36 becomes 174 by 48; in a page of 800 by 600 the button then starts at
    // 610, 536.
    const QSize tamano(m_nueva->sizeHint().width() + 24, std::max(48, m_nueva->sizeHint().height()));
    m_nueva->setGeometry(width() - kMargenBotonPromociones - tamano.width(),
                         height() - kMargenBotonPromociones - tamano.height(), tamano.width(), tamano.height());
    // Keeps the button above the list, its sibling, which would otherwise be able to cover it.
    m_nueva->raise();
}

void abrirPromociones(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaPromociones(estado));
}

} // namespace pos::app
