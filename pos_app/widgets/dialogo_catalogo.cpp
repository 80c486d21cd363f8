#include "widgets/dialogo_catalogo.h"

#include "tema.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// Room between the dialog and the window's edges.
constexpr int kMargenVentana = 12;

// The window a dialog keeps within: the main window, also for a dialog opened from another dialog (the product search
// of the kit dialog gets the room of the whole window, not only the kit dialog's).
QWidget* ventanaDe(QWidget* padre) {
    QWidget* ventana = padre ? padre->window() : nullptr;
    while (ventana && ventana->parentWidget()) {
        ventana = ventana->parentWidget()->window();
    }
    return ventana;
}

} // namespace

DialogoCatalogo::DialogoCatalogo(QWidget* padre, const QString& nombre, const QString& titulo, int anchoContenido)
    : QDialog(padre), m_anchoContenido(anchoContenido), m_ventana(ventanaDe(padre)) {
    setObjectName(nombre);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);

    auto* cabeza = new QLabel(titulo, this);
    cabeza->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(cabeza, 1.3);

    auto* interior = new QWidget;
    interior->setObjectName(QStringLiteral("contenido"));
    m_contenido = new QVBoxLayout(interior);
    m_contenido->setContentsMargins(0, 0, 0, 0);
    m_contenido->setSpacing(12);
    m_desplazamiento = new QScrollArea(this);
    m_desplazamiento->setObjectName(QStringLiteral("desplazamiento"));
    m_desplazamiento->setWidget(interior);
    m_desplazamiento->setWidgetResizable(true);
    m_desplazamiento->setFrameShape(QFrame::NoFrame);
    m_desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_botones = nuevaCajaBotones(this);
    // Its own message bar: a message for the window it covers shows above it, and above its buttons.
    m_botones->setProperty(kPropiedadPie, true);
    new BarraMensajes(this);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 20, 24, 16);
    capa->setSpacing(12);
    capa->addWidget(cabeza);
    capa->addWidget(m_desplazamiento, 1);
    capa->addWidget(m_botones);

    if (m_ventana) {
        m_ventana->installEventFilter(this);
    }
    // Content that grows (the summary line, a message, the picture) makes the dialog taller while it fits.
    interior->installEventFilter(this);
}

QPushButton* DialogoCatalogo::agregarBoton(const QString& nombre, const QString& texto, bool principal) {
    auto* boton = m_botones->addButton(texto, principal ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
    boton->setObjectName(nombre);
    medirBotonDialogo(boton);
    boton->setAutoDefault(false);
    boton->setDefault(principal);
    return boton;
}

bool DialogoCatalogo::event(QEvent* evento) {
    // A message's band at its foot came or went (its own margins changed): fitted again with it or without it.
    if (evento->type() == QEvent::ContentsRectChange && isVisible()) {
        ajustarLuego();
    }
    return QDialog::event(evento);
}

bool DialogoCatalogo::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_ventana && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move) && isVisible()) {
        ajustarAVentana();
    } else if (objeto == m_desplazamiento->widget() && evento->type() == QEvent::LayoutRequest && isVisible()) {
        ajustarLuego();
    }
    return QDialog::eventFilter(objeto, evento);
}

void DialogoCatalogo::ajustarLuego() {
    if (m_ajustePendiente) {
        return;
    }
    m_ajustePendiente = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_ajustePendiente = false;
            ajustarAVentana();
        },
        Qt::QueuedConnection);
}

void DialogoCatalogo::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    ajustarAVentana();
}

void DialogoCatalogo::moveEvent(QMoveEvent* evento) {
    QDialog::moveEvent(evento);
    // The window system framed the dialog (or framed it anew): fitted again with its real frame.
    if (isVisible() && frameGeometry().size() - geometry().size() != m_marco) {
        ajustarAVentana();
    }
}

// The size the content asks for, cut to the window (or the screen), centred over it; what does not fit scrolls.
void DialogoCatalogo::ajustarAVentana() {
    QWidget* interior = m_desplazamiento->widget();
    // The layout's margins and the dialog's own: a message's band at its foot is room the content does not get.
    const QMargins margenes = layout()->contentsMargins() + contentsMargins();
    const int barra = m_desplazamiento->verticalScrollBar()->sizeHint().width();
    const int extraAncho = margenes.left() + margenes.right() + barra;
    const QRect zona = m_ventana  ? m_ventana->geometry()
                       : screen() ? screen()->availableGeometry()
                                  : QRect(0, 0, 1280, 720);
    // Never taller than the screen the window is on (a window may be taller than its screen while the window system
    // has not fitted it yet).
    const QScreen* pantalla = m_ventana ? m_ventana->screen() : screen();
    const QRect disponible = pantalla ? pantalla->availableGeometry() : zona;
    // The window frame (title bar) of the dialog: its own once the window system has drawn it; until then, the one
    // of the window it covers, which the same window system draws alike (a dialog fitted without it would hang its
    // frame's height past the window).
    QSize marco = frameGeometry().size() - geometry().size();
    if (marco.isNull() && m_ventana) {
        marco = m_ventana->frameGeometry().size() - m_ventana->geometry().size();
    }
    m_marco = frameGeometry().size() - geometry().size();
    const int ancho = std::min(m_anchoContenido + extraAncho, zona.width() - 2 * kMargenVentana - marco.width());
    const int anchoInterior = std::max(1, ancho - extraAncho);
    int altoInterior = interior->hasHeightForWidth() ? interior->heightForWidth(anchoInterior) : -1;
    if (altoInterior < 0) {
        altoInterior = interior->sizeHint().height();
    }
    altoInterior = std::max(altoInterior, m_altoContenido);
    const int resto = margenes.top() + margenes.bottom() + layout()->spacing() * 2 +
                      layout()->itemAt(0)->sizeHint().height() + m_botones->sizeHint().height();
    // Never shorter than its layout can be (a heading of two lines, the scroll area's least), with a message's band
    // on top of that: the layout gives up nothing to the band while there is room for both.
    const int alto =
        std::min({std::max(altoInterior + resto, minimumSizeHint().height()),
                  zona.height() - 2 * kMargenVentana - marco.height(), disponible.height() - marco.height()});
    const QSize tamano(std::max(ancho, 1), std::max(alto, 1));
    resize(tamano);
    // Centred by the size asked for: a shown window takes its new size later (the window system answers when it
    // can), so width() and height() may still be the old ones here.
    // Up as far as it must for its foot to stay on the screen.
    const int y = zona.y() + std::max(0, (zona.height() - tamano.height() - marco.height()) / 2);
    move(zona.x() + std::max(0, (zona.width() - tamano.width() - marco.width()) / 2),
         std::max(disponible.top(), std::min(y, disponible.bottom() + 1 - tamano.height() - marco.height())));
}

} // namespace pos::app
