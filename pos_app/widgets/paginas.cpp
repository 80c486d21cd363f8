#include "widgets/paginas.h"

#include "widgets/accion_atras.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedLayout>

namespace pos::app {

namespace {

// A stack whose room is the room of the widget shown: the screen or page hidden under it asks for none, so that a
// window narrowed while a page is open really narrows (the one below is laid out again when it shows).
class CapaPila : public QStackedLayout {
public:
    using QStackedLayout::QStackedLayout;

    QSize sizeHint() const override {
        const QLayoutItem* item = itemAt(currentIndex());
        return item ? item->sizeHint() : QSize();
    }
    QSize minimumSize() const override {
        const QLayoutItem* item = itemAt(currentIndex());
        return item ? item->minimumSize() : QSize(0, 0);
    }
};

const char* const kCampoCaptura = "campoCaptura";

} // namespace

void marcarCampoCaptura(QWidget* campo) {
    campo->setProperty(kCampoCaptura, true);
}

QWidget* campoCaptura(const QWidget* pantalla) {
    if (!pantalla) {
        return nullptr;
    }
    for (QWidget* w : pantalla->findChildren<QWidget*>()) {
        if (w->property(kCampoCaptura).toBool() && w->isVisible() && w->isEnabled() && !w->window()->isHidden() &&
            w->window() == pantalla->window()) {
            return w;
        }
    }
    return nullptr;
}

PilaPaginas::PilaPaginas(QWidget* base, QWidget* padre) : QWidget(padre), m_capa(new CapaPila(this)), m_base(base) {
    setObjectName(QStringLiteral("pilaPaginas"));
    instalarAccionAtras();
    m_capa->setContentsMargins(0, 0, 0, 0);
    m_capa->addWidget(base);
    setFocusProxy(base);
    // The keyboard is never lost: a focused widget deleted or hidden, a window activated with none, a dialog closed.
    connect(qApp, &QApplication::focusChanged, this, [this] { vigilarFoco(); });
    qApp->installEventFilter(this);
}

PilaPaginas::~PilaPaginas() {
    // The screens going with the stack move the keyboard as they go: nothing is watched any more by then.
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
}

QWidget* PilaPaginas::visible() const {
    return m_paginas.isEmpty() ? m_base : m_paginas.last().widget.data();
}

void PilaPaginas::devolverFoco() {
    QWidget* pantalla = visible();
    if (!pantalla) {
        return;
    }
    if (QWidget* captura = campoCaptura(pantalla)) {
        captura->setFocus(Qt::OtherFocusReason);
    } else {
        pantalla->setFocus(Qt::OtherFocusReason);
    }
}

void PilaPaginas::vigilarFoco(QWidget* tras) {
    if (tras) {
        m_trasDialogo = true;
        m_focoAntesDelDialogo = tras;
    }
    if (m_revisionPendiente) {
        return;
    }
    m_revisionPendiente = true;
    QMetaObject::invokeMethod(
        this, [this] { revisarFoco(); }, Qt::QueuedConnection);
}

void PilaPaginas::revisarFoco() {
    m_revisionPendiente = false;
    const bool trasDialogo = std::exchange(m_trasDialogo, false);
    const QPointer<QWidget> antes = std::exchange(m_focoAntesDelDialogo, nullptr);
    QWidget* ventana = window();
    if (std::exchange(m_activarTrasDialogo, false) && isVisible()) {
        activarLaDeEnFrente();
    }
    // A dialog, a menu or a popup still open keeps the keyboard; the window gets it back when they close.
    if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        return;
    }
    QWidget* foco = ventana->focusWidget();
    const bool perdido = !foco || !foco->isVisible() || !isAncestorOf(foco);
    if (perdido) {
        devolverFoco();
        return;
    }
    // After a dialog, a scan lands in the screen's capture field: unless the screen sent the keyboard elsewhere.
    if (trasDialogo && (foco == antes || !antes)) {
        if (QWidget* captura = campoCaptura(visible())) {
            captura->setFocus(Qt::OtherFocusReason);
        }
    }
}

// The window the keyboard belongs in once a dialog closed: the dialog still open in front (the one a nested dialog
// was opened from), else this window. The window system is asked for it: left to itself, a window manager gives the
// keyboard to the window that had it before the one that closed, and when two close at once (a dialog and the one it
// was opened from) that is one the program is closing too, so no window ends up with it.
void PilaPaginas::activarLaDeEnFrente() {
    QWidget* enFrente = QApplication::activeModalWidget();
    if (!enFrente || !enFrente->isVisible() || !esDeEstaVentana(enFrente)) {
        enFrente = window();
    }
    if (QApplication::activePopupWidget() || QApplication::activeWindow() == enFrente) {
        return;
    }
    enFrente->activateWindow();
}

// A dialog opened over this window, or over a dialog opened over it.
bool PilaPaginas::esDeEstaVentana(const QWidget* dialogo) const {
    for (const QWidget* w = dialogo; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == window()) {
            return true;
        }
    }
    return false;
}

bool PilaPaginas::eventFilter(QObject* objeto, QEvent* evento) {
    const auto tipo = evento->type();
    if (tipo == QEvent::Hide || tipo == QEvent::WindowActivate) {
        auto* widget = qobject_cast<QWidget*>(objeto);
        const bool dialogo = widget && widget->isWindow() && tipo == QEvent::Hide && qobject_cast<QDialog*>(widget) &&
                             widget != window() && esDeEstaVentana(widget);
        // It had the keyboard (the toolkit takes the active window away before it says the dialog is hidden, but
        // the window with the keyboard is still its own): the window in front gets it once the events under way have
        // run (a dialog that closes the one it was opened from closes it right after). One that closes while
        // another program has the keyboard takes nothing from it.
        if (dialogo && (QApplication::activeWindow() == widget ||
                        (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == widget->windowHandle()))) {
            m_activarTrasDialogo = true;
        }
        if (dialogo && widget->parentWidget()->window() == window()) {
            vigilarFoco(window()->focusWidget() ? window()->focusWidget() : this);
        } else if (dialogo) {
            vigilarFoco();
        } else if (widget == window() && tipo == QEvent::WindowActivate) {
            vigilarFoco();
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void PilaPaginas::abrir(QWidget* pagina) {
    m_paginas.append(Pagina{pagina, QApplication::focusWidget()});
    m_capa->addWidget(pagina);
    m_capa->setCurrentWidget(pagina);
    setFocusProxy(pagina);
    pagina->setFocus(Qt::OtherFocusReason);
}

void PilaPaginas::cerrar(QWidget* pagina) {
    const auto i = std::find_if(m_paginas.begin(), m_paginas.end(),
                                [pagina](const Pagina& p) { return p.widget.data() == pagina; });
    if (i == m_paginas.end()) {
        return;
    }
    const bool eraArriba = i + 1 == m_paginas.end();
    const QPointer<QWidget> foco = i->foco;
    m_paginas.erase(i);
    m_capa->removeWidget(pagina);
    pagina->hide();
    QWidget* ahora = visible();
    m_capa->setCurrentWidget(ahora);
    setFocusProxy(ahora);
    if (eraArriba) {
        // The keyboard goes to the capture field of what is now on top; without one, back where it was when that is
        // still there and shown, else to what is now on top.
        if (QWidget* captura = campoCaptura(ahora)) {
            captura->setFocus(Qt::OtherFocusReason);
        } else if (foco && foco->isVisible()) {
            foco->setFocus(Qt::OtherFocusReason);
            // Back in sight too, when it lies in a part of the screen scrolled away (a narrow window).
            for (QWidget* w = foco->parentWidget(); w && w != this; w = w->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(w)) {
                    area->ensureWidgetVisible(foco, 8, 16);
                }
            }
        } else {
            ahora->setFocus(Qt::OtherFocusReason);
        }
    }
    emit cerrada(pagina);
    pagina->deleteLater();
}

QWidget* PilaPaginas::arriba() const {
    return m_paginas.isEmpty() ? nullptr : m_paginas.last().widget.data();
}

PilaPaginas* PilaPaginas::de(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* pila = qobject_cast<PilaPaginas*>(const_cast<QWidget*>(w))) {
            return pila;
        }
        if (auto* pila = w->findChild<PilaPaginas*>(QString(), Qt::FindDirectChildrenOnly)) {
            return pila;
        }
    }
    return nullptr;
}

bool PilaPaginas::event(QEvent* evento) {
    // A back action that no page took for itself closes the page on top.
    if (evento->type() == EventoAtras::tipo() && !m_paginas.isEmpty()) {
        evento->accept();
        cerrar(arriba());
        return true;
    }
    return QWidget::event(evento);
}

void PilaPaginas::keyPressEvent(QKeyEvent* evento) {
    // Esc that nothing inside the page on top took for itself leaves that page, as the back arrow does.
    const bool esc = evento->key() == Qt::Key_Escape && !(evento->modifiers() & ~Qt::KeypadModifier);
    if (esc && !m_paginas.isEmpty()) {
        evento->accept();
        cerrar(arriba());
        return;
    }
    QWidget::keyPressEvent(evento);
}

bool abrirPagina(const QWidget* desde, QWidget* pagina) {
    auto* pila = PilaPaginas::de(desde);
    if (!pila) {
        delete pagina;
        return false;
    }
    pila->abrir(pagina);
    return true;
}

void cerrarPagina(QWidget* desde) {
    auto* pila = PilaPaginas::de(desde);
    if (!pila) {
        return;
    }
    // The page is the stack's child that holds `desde`.
    for (QWidget* w = desde; w; w = w->parentWidget()) {
        if (w->parentWidget() == pila) {
            pila->cerrar(w);
            return;
        }
    }
}

QScrollArea* nuevoDesplazable(QWidget* contenido) {
    auto* desplazable = new QScrollArea;
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setWidget(contenido);
    desplazable->viewport()->setAutoFillBackground(false);
    contenido->setAutoFillBackground(false);
    return desplazable;
}

} // namespace pos::app
