/*
 * Draws an arc turning over a full ring: a timer advances the angle and requests repaints, and
 * runs only between the show and hide events.
 */
#include "widgets/indicador_progreso.h"

#include <QPainter>

namespace pos::app {

IndicadorProgreso::IndicadorProgreso(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("indicadorProgreso"));
    setFixedSize(sizeHint());
    m_giro.setInterval(16);
    connect(&m_giro, &QTimer::timeout, this, [this] {
        // Sixty steps of 6 degrees, 16 ms apart, make a turn in about 0.96 s; 354 wraps to 0.
        m_angulo = (m_angulo + 6) % 360;
        update();
    });
}

void IndicadorProgreso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int grosor = 4;
    // Half the pen's width falls outside the outline, so without the inset the widget's edge would
    // clip it.
    const QRectF caja = QRectF(rect()).adjusted(grosor, grosor, -grosor, -grosor);
    QPen pista(palette().color(QPalette::Mid), grosor);
    p.setPen(pista);
    p.drawEllipse(caja);
    QPen arco(palette().color(QPalette::Highlight), grosor, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arco);
    // Qt counts angles in sixteenths of a degree, counter-clockwise: a quarter-plus arc that turns clockwise.
    p.drawArc(caja, -m_angulo * 16, 100 * 16);
}

void IndicadorProgreso::showEvent(QShowEvent*) {
    m_giro.start();
}

void IndicadorProgreso::hideEvent(QHideEvent*) {
    // The angle is kept, so the next show resumes from it.
    m_giro.stop();
}

} // namespace pos::app
