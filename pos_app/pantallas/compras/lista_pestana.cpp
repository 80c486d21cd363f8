#include "pantallas/compras/lista_pestana.h"

#include "widgets/estilo.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paginas.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pos::app {

ListaPestana::ListaPestana(const QString& nombre, const QString& textoVacio, int margenFinal, QWidget* padre)
    : QStackedWidget(padre), m_vacio(new QLabel(textoVacio)) {
    setObjectName(nombre);
    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    m_vacio->setObjectName(QStringLiteral("vacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setMargin(24);
    hacerTextoSecundario(m_vacio);

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(contenido);
    m_capaFilas->setContentsMargins(0, 0, 0, margenFinal);
    m_capaFilas->setSpacing(0);
    m_capaFilas->addStretch();
    m_desplazable = nuevoDesplazable(contenido);
    m_desplazable->setObjectName(QStringLiteral("lista"));

    addWidget(progreso);
    addWidget(m_vacio);
    addWidget(m_desplazable);
    setCurrentWidget(m_vacio);
}

int ListaPestana::empezar(bool desdeCero) {
    m_cargando = true;
    if (desdeCero) {
        quitarFilas();
        setCurrentIndex(0);
    }
    return ++m_lectura;
}

void ListaPestana::quitarFilas() {
    // The keyboard, when it was on a row, comes back to the row at the same place once new rows are shown.
    const QWidget* foco = window()->focusWidget();
    for (int i = 0; foco && i < m_filas.size(); ++i) {
        if (m_filas[i] == foco || m_filas[i]->isAncestorOf(foco)) {
            m_filaEnfocada = i;
        }
    }
    qDeleteAll(m_filas);
    m_filas.clear();
}

void ListaPestana::devolverFoco() {
    if (m_filaEnfocada < 0 || m_filas.isEmpty()) {
        return;
    }
    // The row at that place, or the nearest one above it that shows.
    qsizetype i = std::min<qsizetype>(m_filaEnfocada, m_filas.size() - 1);
    m_filaEnfocada = -1;
    while (i > 0 && m_filas[i]->isHidden()) {
        --i;
    }
    QWidget* fila = m_filas[i];
    // A row that takes no keyboard itself (a button's row) gives it to its first child that does.
    QWidget* destino = fila;
    if (!(fila->focusPolicy() & Qt::TabFocus)) {
        for (QWidget* hijo : fila->findChildren<QWidget*>()) {
            if (hijo->focusPolicy() & Qt::TabFocus) {
                destino = hijo;
                break;
            }
        }
    }
    destino->setFocus(Qt::OtherFocusReason);
}

void ListaPestana::terminar(bool alVacio) {
    m_cargando = false;
    if (alVacio && currentIndex() == 0) {
        setCurrentWidget(m_vacio);
    }
}

void ListaPestana::mostrar(const QList<QWidget*>& filas) {
    m_cargando = false;
    const int posicion = m_desplazable->verticalScrollBar()->value();
    quitarFilas();
    for (QWidget* fila : filas) {
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, fila);
        // Shown at once (unless hidden on purpose): Down may come right after the answer.
        if (!fila->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            fila->show();
        }
        m_filas.append(fila);
    }
    setCurrentWidget(filas.isEmpty() ? static_cast<QWidget*>(m_vacio) : m_desplazable);
    m_desplazable->widget()->adjustSize();
    m_desplazable->verticalScrollBar()->setValue(posicion);
    devolverFoco();
}

} // namespace pos::app
