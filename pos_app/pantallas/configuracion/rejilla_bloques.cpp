#include "pantallas/configuracion/rejilla_bloques.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace pos::app {

RejillaBloques::RejillaBloques(int anchoBloque, int espacio, QWidget* padre)
    : QWidget(padre), m_anchoBloque(anchoBloque), m_espacio(espacio), m_capa(new QGridLayout(this)) {
    m_capa->setContentsMargins(0, 0, 0, 0);
    m_capa->setSpacing(espacio);
}

void RejillaBloques::agregar(QWidget* bloque) {
    bloque->setMaximumWidth(m_anchoBloque);
    m_bloques.append(bloque);
    acomodar(std::max(1, m_columnas));
}

int RejillaBloques::columnasPara(int ancho) const {
    const int caben = (ancho + m_espacio) / (m_anchoBloque + m_espacio);
    return std::clamp(caben, 1, std::max(1, static_cast<int>(m_bloques.size())));
}

void RejillaBloques::acomodar(int columnas) {
    m_columnas = columnas;
    for (QWidget* b : std::as_const(m_bloques)) {
        m_capa->removeWidget(b);
    }
    // The grid never forgets a column or a row: those of the last arrangement are made neutral first. (Setting the
    // stretch of a column past the last one adds it, so the counts are taken before.)
    const int columnasAntes = m_capa->columnCount();
    for (int c = 0; c < columnasAntes; ++c) {
        m_capa->setColumnStretch(c, 0);
        m_capa->setColumnMinimumWidth(c, 0);
    }
    const int filasAntes = m_capa->rowCount();
    for (int f = 0; f < filasAntes; ++f) {
        m_capa->setRowStretch(f, 0);
    }
    // What the blocks leave of the width goes to one last empty column at the right, of the height to a last row.
    for (int i = 0; i < m_bloques.size(); ++i) {
        m_capa->addWidget(m_bloques.at(i), i / columnas, i % columnas, Qt::AlignTop);
    }
    m_capa->setColumnStretch(columnas, 1);
    m_capa->setRowStretch(static_cast<int>((m_bloques.size() + columnas - 1) / columnas), 1);
}

QSize RejillaBloques::minimumSizeHint() const {
    const QSize enColumnas = QWidget::minimumSizeHint();
    int ancho = 0;
    for (const QWidget* b : m_bloques) {
        ancho = std::max(ancho, b->minimumSizeHint().width());
    }
    return {std::min(enColumnas.width(), ancho), enColumnas.height()};
}

void RejillaBloques::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    const int ancho = evento->size().width();
    const int columnas = columnasPara(ancho);
    if (columnas != m_columnas) {
        acomodar(columnas);
    }
    // Every block as wide as it may be: its most, or its share of a narrower window.
    const int cada = std::min(m_anchoBloque, (ancho - (columnas - 1) * m_espacio) / columnas);
    for (int c = 0; c < columnas; ++c) {
        m_capa->setColumnMinimumWidth(c, std::max(0, cada));
    }
}

} // namespace pos::app
