#include "widgets/paginas.h"

#include "widgets/accion_atras.h"

#include <QApplication>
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

} // namespace

PilaPaginas::PilaPaginas(QWidget* base, QWidget* padre) : QWidget(padre), m_capa(new CapaPila(this)), m_base(base) {
    setObjectName(QStringLiteral("pilaPaginas"));
    instalarAccionAtras();
    m_capa->setContentsMargins(0, 0, 0, 0);
    m_capa->addWidget(base);
    setFocusProxy(base);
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
    QWidget* visible = m_paginas.isEmpty() ? m_base : m_paginas.last().widget.data();
    m_capa->setCurrentWidget(visible);
    setFocusProxy(visible);
    if (eraArriba) {
        // The keyboard goes back where it was, when that is still there and shown; else to what is now on top.
        if (foco && foco->isVisible()) {
            foco->setFocus(Qt::OtherFocusReason);
        } else {
            visible->setFocus(Qt::OtherFocusReason);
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
