/*
 * Draws the label's text centred on a filled circle in place of QLabel's own painting; the widget
 * is a fixed square of twice the radius, so a radius of 40 gives 80 by 80.
 */
#include "pantallas/principal/insignia.h"

#include "widgets/estilo.h"

#include <QPainter>

namespace pos::app {

Insignia::Insignia(int radio, QWidget* padre) : QLabel(padre) {
    setObjectName(QStringLiteral("insignia"));
    setFixedSize(2 * radio, 2 * radio);
    setAlignment(Qt::AlignCenter);
    setFont(fuenteEscalada(this, 2.0, true));
}

void Insignia::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorSuperficieTenue(palette()));
    p.drawEllipse(QRectF(rect()));
    p.setPen(colorSobreSuperficieTenue(palette()));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace pos::app
