#include "widgets/lista_con_vacio.h"

#include "widgets/estilo.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paginas.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

ListaConVacio::ListaConVacio(const QString& nombreLista, const QString& textoVacio, bool conProgreso, QWidget* padre)
    : QStackedWidget(padre), m_vacio(new QLabel(textoVacio)) {
    if (conProgreso) {
        m_progreso = new QWidget;
        auto* capaProgreso = new QVBoxLayout(m_progreso);
        capaProgreso->addStretch();
        capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
        capaProgreso->addStretch();
        addWidget(m_progreso);
    }
    m_vacio->setObjectName(QStringLiteral("vacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    m_vacio->setMargin(24);
    hacerTextoSecundario(m_vacio);

    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 0);
    m_capaFilas->setSpacing(0);
    m_capaFilas->addStretch();
    m_desplazable = nuevoDesplazable(filas);
    m_desplazable->setObjectName(nombreLista);

    addWidget(m_vacio);
    addWidget(m_desplazable);
}

void ListaConVacio::insertarFila(int posicion, QWidget* fila) {
    m_capaFilas->insertWidget(std::clamp(posicion, 0, cantidadFilas()), fila);
    // The layout would show it only once the events queued now ran; until then it takes no room, and a row that is
    // to be scrolled to at once would have no place yet.
    if (!(fila->isHidden() && fila->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
        fila->show();
    }
}

void ListaConVacio::llevarALaVista(QWidget* fila) {
    // The content is laid out again and the area takes its new height (both would otherwise wait for queued
    // events), so that the row's place and the scroll range are the ones about to be drawn.
    m_capaFilas->activate();
    QEvent pedido(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_desplazable, &pedido);
    m_desplazable->ensureWidgetVisible(fila, 0, 0);
}

int ListaConVacio::cantidadFilas() const {
    return m_capaFilas->count() - 1;
}

void ListaConVacio::mostrarFilas() {
    setCurrentWidget(m_desplazable);
}

void ListaConVacio::mostrarVacio() {
    setCurrentWidget(m_vacio);
}

void ListaConVacio::mostrarVacio(const QString& texto) {
    m_vacio->setText(texto);
    mostrarVacio();
}

void ListaConVacio::mostrarProgreso() {
    setCurrentWidget(m_progreso ? m_progreso : static_cast<QWidget*>(m_vacio));
}

bool ListaConVacio::muestraFilas() const {
    return currentWidget() == m_desplazable;
}

} // namespace pos::app
