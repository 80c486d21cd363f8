/*
 * Draws the customer chip by hand: outline, person icon, then the text elided to the room left.
 */
#include "pantallas/venta/chip_cliente.h"

#include "tema.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QPainter>

#include <algorithm>

namespace pos::app {

ChipCliente::ChipCliente() {
    setObjectName(QStringLiteral("cliente"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Elegir cliente (F3)"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ChipCliente::sizeHint() const {
    // Left margin, icon, gap, text and right margin. A font 20 high gives 36, one 24 high gives
    // 38.
    return {12 + 18 + 8 + fontMetrics().horizontalAdvance(text()) + 14, std::max(36, fontMetrics().height() + 14)};
}

QSize ChipCliente::minimumSizeHint() const {
    // Lets a layout squeeze the chip below its text width, which paintEvent then elides.
    return {80, sizeHint().height()};
}

void ChipCliente::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    QColor fondo = paleta.color(QPalette::Base);
    if (underMouse()) {
        // A factor below 100 lightens, so hovering brightens a dark theme and slightly darkens a
        // light one.
        fondo = fondo.darker(paletaOscura(paleta) ? 80 : 104);
    }
    p.setPen(QPen(paleta.color(QPalette::Mid), 1));
    p.setBrush(fondo);
    // The half-pixel inset keeps the one-pixel outline sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    icono(Icono::persona, colorPrimario(paleta)).paint(&p, QRect(12, (height() - 18) / 2, 18, 18));
    p.setPen(paleta.color(QPalette::WindowText));
    const QRect zona(12 + 18 + 8, 0, width() - 12 - 18 - 8 - 10, height());
    p.drawText(zona, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, zona.width()));
    if (hasFocus()) {
        pintarFoco(&p, QRectF(rect()), paleta.color(QPalette::Highlight), 8);
    }
}

} // namespace pos::app
