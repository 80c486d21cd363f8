/*
 * Paints one choice row by hand, leaving clicks, keys and the checked state to QAbstractButton.
 * The label begins 48 pixels from the left in both sizeHint and paintEvent, so the two must change
 * together. Colours come from the palette at each paint, so nothing has to be refreshed when it
 * changes.
 */
#include "pantallas/primer_uso/fila_opcion.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QPainter>

#include <algorithm>

namespace pos::app {

FilaOpcion::FilaOpcion(const QString& nombre, const QString& etiqueta, QWidget* padre) : QAbstractButton(padre) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    setObjectName(nombre);
    setText(etiqueta);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FilaOpcion::sizeHint() const {
    // The height follows the font but never drops below 40: a font 17 high gives 33 and so 40, one
    // 30 high gives 46.
    return {48 + fontMetrics().horizontalAdvance(text()) + 12, std::max(40, fontMetrics().height() + 16)};
}

QSize FilaOpcion::minimumSizeHint() const {
    // A row may become narrower than its label, but not lower than its full height.
    return {120, sizeHint().height()};
}

void FilaOpcion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    if (underMouse()) {
        QColor sombra = paleta.color(QPalette::WindowText);
        sombra.setAlphaF(0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(sombra);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Painted after the hover shade, so the focus mark stays on top of it.
    if (hasFocus()) {
        pintarFoco(&p, QRectF(rect()), paleta.color(QPalette::Highlight), 8);
    }
    const QPointF centro(24, height() / 2.0);
    const QColor marca = isChecked() ? colorPrimario(paleta) : colorTextoSecundario(paleta);
    p.setPen(QPen(marca, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centro, 9, 9);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(marca);
        p.drawEllipse(centro, 5, 5);
    }
    p.setPen(paleta.color(QPalette::WindowText));
    p.drawText(QRect(48, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace pos::app
