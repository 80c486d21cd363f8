#include "widgets/mensajes.h"

#include "widgets/estilo.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace pos::app {

namespace {

constexpr int kMargen = 16;
constexpr int kAnchoMaximo = 640;
// Room above and under a message in its band at the foot of a dialog.
constexpr int kAireBanda = 8;
// Room between a dialog and the edges of the window it lies over.
constexpr int kHolguraDialogo = 12;

} // namespace

BarraMensajes::BarraMensajes(QWidget* anfitrion)
    : QFrame(anfitrion), m_texto(new QLabel(this)), m_accion(new QPushButton(this)), m_cerrar(new QToolButton(this)) {
    setObjectName(QStringLiteral("barraMensajes"));
    m_texto->setObjectName(QStringLiteral("textoMensaje"));
    m_texto->setWordWrap(true);
    m_texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_accion->setObjectName(QStringLiteral("accionMensaje"));
    m_accion->setFlat(true);
    m_accion->setCursor(Qt::PointingHandCursor);
    m_accion->setFont(fuenteEscalada(m_accion, 1.0, true));
    m_cerrar->setObjectName(QStringLiteral("cerrarMensaje"));
    m_cerrar->setText(QStringLiteral("✕"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar"));
    m_cerrar->setAutoRaise(true);
    m_cerrar->setCursor(Qt::PointingHandCursor);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 10, 8, 10);
    capa->setSpacing(8);
    capa->addWidget(m_texto, 1);
    capa->addWidget(m_accion);
    capa->addWidget(m_cerrar);

    m_tiempo.setSingleShot(true);
    connect(&m_tiempo, &QTimer::timeout, this, &BarraMensajes::ocultar);
    connect(m_accion, &QPushButton::clicked, this, [this] {
        auto alPulsar = m_alPulsar;
        ocultar();
        if (alPulsar) {
            alPulsar();
        }
    });
    connect(m_cerrar, &QToolButton::clicked, this, &BarraMensajes::ocultar);
    m_enBanda = anfitrion->isWindow() && qobject_cast<QDialog*>(anfitrion);
    // The keyboard moved (Tab) while a message shows: what has it comes out from under the bar.
    connect(qApp, &QApplication::focusChanged, this, [this] { descubrirFoco(); });
    seguirTema(this, [this] { colorear(); });
    anfitrion->installEventFilter(this);
    hide();
}

void BarraMensajes::colorear() {
    const QPalette app = QApplication::palette();
    for (QWidget* w : {static_cast<QWidget*>(m_texto), static_cast<QWidget*>(m_cerrar)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, colorTextoInverso(app));
        p.setColor(QPalette::ButtonText, colorTextoInverso(app));
        w->setPalette(p);
    }
    QPalette p = m_accion->palette();
    p.setColor(QPalette::ButtonText, colorAccionInversa(app));
    m_accion->setPalette(p);
    update();
}

void BarraMensajes::mostrar(const QString& texto, std::chrono::milliseconds duracion,
                            std::optional<AccionMensaje> accion, const QWidget* origen) {
    ocultar();
    // A message from a dialog shown on the bar of the window under it belongs to the screen that opened the dialog:
    // it outlives the dialog.
    for (const QWidget* w = origen; w && w->parentWidget(); w = w->parentWidget()) {
        if (w->window() != window() && w->parentWidget()->window() == window()) {
            origen = w->parentWidget();
            break;
        }
    }
    // A message goes with the screen or page it came from: leaving it (another page over it, or it closed) hides it.
    if (origen && origen->isVisible()) {
        m_origen = const_cast<QWidget*>(origen);
        m_origen->installEventFilter(this);
        m_finOrigen = connect(m_origen, &QObject::destroyed, this, &BarraMensajes::ocultar);
    } else if (origen) {
        accion.reset();
    }
    m_texto->setText(texto);
    m_accion->setVisible(accion.has_value());
    m_cerrar->setVisible(accion.has_value());
    if (accion) {
        m_accion->setText(accion->texto);
        m_alPulsar = std::move(accion->alPulsar);
    } else {
        m_tiempo.start(duracion);
    }
    m_mostrando = true;
    colocar();
    show();
    raise();
}

void BarraMensajes::ocultar() {
    m_tiempo.stop();
    m_alPulsar = nullptr;
    if (m_origen) {
        m_origen->removeEventFilter(this);
    }
    disconnect(m_finOrigen);
    m_origen = nullptr;
    m_mostrando = false;
    hide();
    ponerBanda(0);
}

QString BarraMensajes::texto() const {
    return m_mostrando ? m_texto->text() : QString();
}

std::optional<std::chrono::milliseconds> BarraMensajes::duracion() const {
    if (!m_tiempo.isActive()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(m_tiempo.interval());
}

BarraMensajes* BarraMensajes::de(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* barra = w->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly)) {
            return barra;
        }
    }
    return nullptr;
}

bool BarraMensajes::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parent() && evento->type() == QEvent::Resize && m_mostrando && !m_ajustando) {
        colocar();
    } else if (objeto == m_origen && evento->type() == QEvent::Hide && !evento->spontaneous()) {
        // The screen the message belongs to went away (not the window minimised): the message goes with it.
        ocultar();
    }
    return QFrame::eventFilter(objeto, evento);
}

void BarraMensajes::colocar() {
    const QWidget* anfitrion = parentWidget();
    const int ancho = std::max(0, std::min(anfitrion->width() - 2 * kMargen, kAnchoMaximo));
    const int alto = layout()->totalHeightForWidth(ancho) > 0 ? layout()->totalHeightForWidth(ancho)
                                                              : layout()->totalSizeHint().height();
    if (m_enBanda) {
        ponerBanda(alto + 2 * kAireBanda);
        setGeometry((anfitrion->width() - ancho) / 2, anfitrion->height() - alto - kAireBanda, ancho, alto);
        descubrirFoco();
        return;
    }
    int pie = 0;
    for (const QWidget* w : anfitrion->findChildren<QWidget*>()) {
        if (w->property(kPropiedadPie).toBool() && w->isVisible()) {
            pie = std::max(pie, anfitrion->height() - w->mapTo(anfitrion, QPoint(0, 0)).y());
        }
    }
    setGeometry((anfitrion->width() - ancho) / 2, anfitrion->height() - pie - alto - kMargen, ancho, alto);
    descubrirFoco();
}

void BarraMensajes::descubrirFoco() {
    if (!m_mostrando) {
        return;
    }
    if (m_enBanda) {
        // The band makes the dialog's content shorter once its layout and the window system have taken the new
        // sizes: looked at after the events under way (and again at each resize of the dialog).
        if (!std::exchange(m_descubrirPendiente, true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_descubrirPendiente = false;
                    if (auto* capa = parentWidget()->layout()) {
                        capa->activate();
                    }
                    subirFoco();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    subirFoco();
}

void BarraMensajes::subirFoco() {
    QWidget* anfitrion = parentWidget();
    QWidget* foco = QApplication::focusWidget();
    if (!m_mostrando || !foco || !anfitrion->isAncestorOf(foco)) {
        return;
    }
    const QRect donde(foco->mapTo(anfitrion, QPoint(0, 0)), foco->size());
    for (QWidget* w = foco->parentWidget(); w && w != anfitrion; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area) {
            continue;
        }
        const QRect vista(area->viewport()->mapTo(anfitrion, QPoint(0, 0)), area->viewport()->size());
        // How far it must go up for its foot to stand within the area's visible part, and a margin above a bar that
        // floats over it (a dialog's band lies under its content, outside the area).
        int falta = donde.bottom() - vista.bottom();
        if (!m_enBanda && donde.right() >= geometry().left() && donde.left() <= geometry().right()) {
            falta = std::max(falta, donde.bottom() + kMargen - geometry().top());
        }
        if (falta <= 0) {
            return;
        }
        // Never so far that its head goes out at the top of the area.
        const int hastaArriba = donde.top() - vista.top();
        QScrollBar* barra = area->verticalScrollBar();
        barra->setValue(barra->value() + std::min(falta, std::max(0, hastaArriba)));
        return;
    }
}

void BarraMensajes::ponerBanda(int banda) {
    if (banda == m_banda) {
        return;
    }
    auto* dialogo = parentWidget();
    QLayout* capa = dialogo->layout();
    const QScopedValueRollback ajustando(m_ajustando, true);
    if (m_banda == 0) {
        // What it is without the band, to come back to exactly: its height (taken before the wider margin makes its
        // layout grow it on its own), its margins and its layout's rule.
        m_margenesBase = dialogo->contentsMargins();
        m_altoBase = dialogo->height();
        if (capa) {
            m_restriccionBase = capa->sizeConstraint();
            // Its layout would make it as tall as the band asks, past the window it lies over: it grows only as far
            // as that window lets it, and what is left its content gives up.
            capa->setSizeConstraint(QLayout::SetNoConstraint);
            if (m_restriccionBase == QLayout::SetFixedSize) {
                dialogo->setMaximumHeight(QWIDGETSIZE_MAX);
            }
        }
    }
    QMargins margenes = m_margenesBase;
    margenes.setBottom(margenes.bottom() + banda);
    dialogo->setContentsMargins(margenes);
    // The window frame (title bar) counts: the dialog's whole frame stays within the window it lies over (within its
    // margins, when there is room for them), or the screen.
    const int marco = dialogo->frameGeometry().height() - dialogo->height();
    const int marcoArriba = dialogo->geometry().top() - dialogo->frameGeometry().top();
    int tope = dialogo->maximumHeight();
    const QWidget* ventana = dialogo->parentWidget() ? dialogo->parentWidget()->window() : nullptr;
    if (ventana) {
        tope = std::min(tope, std::max(ventana->height() - 2 * kHolguraDialogo - marco, m_altoBase));
    } else if (const QScreen* pantalla = dialogo->screen()) {
        tope = std::min(tope, pantalla->availableGeometry().height() - marco);
    }
    const int alto = banda == 0 ? m_altoBase : std::max(m_altoBase, std::min(m_altoBase + banda, tope));
    m_banda = banda;
    // It grows downwards, and goes up as much as it must to stay within the window it lies over (a sheet at the
    // window's foot); without the band it goes back where it was.
    QPoint donde = dialogo->geometry().topLeft() + QPoint(0, m_subido);
    m_subido = 0;
    if (ventana && banda > 0) {
        const int fondo = ventana->geometry().bottom() - kHolguraDialogo - (marco - marcoArriba);
        const int techo = ventana->geometry().top() + marcoArriba;
        m_subido = std::clamp(donde.y() + alto - 1 - fondo, 0, std::max(0, donde.y() - techo));
    }
    dialogo->setGeometry(QRect(donde - QPoint(0, m_subido), QSize(dialogo->width(), alto)));
    if (banda == 0 && capa) {
        // Its layout's own again: content that grew meanwhile makes it grow now.
        capa->setSizeConstraint(m_restriccionBase);
    }
}

void BarraMensajes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFondoInverso(QApplication::palette()));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

namespace {

// The modal dialog that covers the widget's window and has a bar of its own, if any: a message for the window
// shows on it, above the dialog, rather than behind it.
const QWidget* dialogoEncima(const QWidget* desde) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!desde || !modal || modal == desde->window() ||
        !modal->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly)) {
        return nullptr;
    }
    for (const QWidget* w = modal->parentWidget(); w; w = w->parentWidget()) {
        if (w->window() == desde->window()) {
            return modal;
        }
    }
    return nullptr;
}

} // namespace

bool mostrarMensaje(const QWidget* desde, const QString& texto, std::chrono::milliseconds duracion,
                    std::optional<AccionMensaje> accion) {
    const QWidget* encima = dialogoEncima(desde);
    auto* barra = BarraMensajes::de(encima ? encima : desde);
    if (!barra) {
        return false;
    }
    barra->mostrar(texto, duracion, std::move(accion), desde);
    return true;
}

void avisarEnVentana(QWidget* desde, const QString& texto, std::chrono::milliseconds duracion) {
    QWidget* ventana = desde->window();
    BarraMensajes* barra = BarraMensajes::de(desde);
    if (!barra || barra->window() != ventana) {
        barra = new BarraMensajes(ventana);
    }
    barra->mostrar(texto, duracion, std::nullopt, desde);
}

} // namespace pos::app
