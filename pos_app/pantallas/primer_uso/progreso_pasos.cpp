/*
 * Paints a row of equal rounded segments and fills those up to the current step, counted from 0,
 * which ponerPaso stores before asking for a repaint.
 */
#include "pantallas/primer_uso/progreso_pasos.h"

#include "widgets/estilo.h"

#include <QPainter>

namespace pos::app {

ProgresoPasos::ProgresoPasos(int pasos, QWidget* padre) : QWidget(padre), m_pasos(pasos) {
    setObjectName(QStringLiteral("progreso"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgresoPasos::ponerPaso(int paso) {
    m_paso = paso;
    update();
}

void ProgresoPasos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal hueco = 6;
    // The gaps lie only between segments: 4 steps in 200 pixels give (200 - 18) / 4 = 45.5 each.
    const qreal ancho = (width() - hueco * (m_pasos - 1)) / m_pasos;
    for (int i = 0; i < m_pasos; ++i) {
        p.setBrush(i <= m_paso ? colorPrimario(palette()) : colorSuperficieTenue(palette()));
        p.drawRoundedRect(QRectF(i * (ancho + hueco), 0, ancho, height()), 3, 3);
    }
}

} // namespace pos::app
