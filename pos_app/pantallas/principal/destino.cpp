/*
 * Paints a navigation button by hand from its checked, hover and focus states. The heights in
 * sizeHint() mirror the fixed positions in paintEvent(), so the two have to change together.
 */
#include "pantallas/principal/destino.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QPainter>

#include <algorithm>

namespace pos::app {

Destino::Destino(const Seccion& seccion, QWidget* padre) : QAbstractButton(padre), m_icono(seccion.icono) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    setObjectName(QStringLiteral("destino_") + seccion.id);
    setText(seccion.nombre);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(seccion.nombre);
}

QSize Destino::sizeHint() const {
    // The mark starts at 4 and is 32 high, and a gap of 4 puts the label at y = 40; a font 16 high
    // gives 64 in all.
    return {std::max(72, fontMetrics().horizontalAdvance(text()) + 16), 4 + 32 + 4 + fontMetrics().height() + 8};
}

QSize Destino::minimumSizeHint() const {
    // A button may shrink to the width of the mark; the label is then cut with an ellipsis.
    return {56, sizeHint().height()};
}

void Destino::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    const QRectF marca(width() / 2.0 - 28, 4, 56, 32);
    if (isChecked() || underMouse() || hasFocus()) {
        QColor fondo = colorSuperficieTenue(paleta);
        if (!isChecked()) {
            // The chosen one keeps the full colour; otherwise focus gives 0.8 and mere hover 0.5,
            // focus winning when both hold.
            fondo.setAlphaF(hasFocus() ? 0.8 : 0.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(marca, 16, 16);
    }
    // The keyboard on it shows even on the chosen one: a ring round its mark.
    if (hasFocus()) {
        pintarFoco(&p, marca.adjusted(-2, -2, 2, 2), paleta.color(QPalette::Highlight), 18);
    }
    const QColor tinta = isChecked() ? colorSobreSuperficieTenue(paleta) : colorTextoSecundario(paleta);
    // The 24-pixel picture sits in the middle of the 32-pixel mark: 4 + (32 - 24) / 2 = 8.
    icono(m_icono, tinta, isChecked()).paint(&p, QRect(qRound(marca.center().x()) - 12, 8, 24, 24));
    QFont fuente = font();
    fuente.setPointSizeF(fuente.pointSizeF() * 0.9);
    fuente.setBold(isChecked());
    p.setFont(fuente);
    p.setPen(isChecked() ? paleta.color(QPalette::WindowText) : colorTextoSecundario(paleta));
    // The text is shortened with the same font that draws it, bold included, leaving 2 pixels on
    // each side.
    p.drawText(QRect(0, 40, width(), height() - 40), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(fuente).elidedText(text(), Qt::ElideRight, width() - 4));
}

} // namespace pos::app
