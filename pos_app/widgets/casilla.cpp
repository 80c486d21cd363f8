/*
 * Draws a tick box whose label wraps, and tells layouts how tall it becomes at a given width.
 * Measuring and painting share one geometry (box size, start of the text, text flags and padding),
 * so a change on one side must reach the other or the text is cut off. Toggling and state stay
 * with QCheckBox.
 */
#include "widgets/casilla.h"

#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

namespace pos::app {

namespace {

constexpr int kFlagsTexto = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr int kRellenoCasilla = 2; // above and below, as QCheckBox leaves

} // namespace

CasillaAjustable::CasillaAjustable(const QString& texto, QWidget* padre) : QCheckBox(texto, padre) {
    // Preferred lets a layout shrink the widget below sizeHint(), and that is when the text wraps.
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QSize CasillaAjustable::tamanoCaja() const {
    QStyleOptionButton opcion;
    initStyleOption(&opcion);
    return {style()->pixelMetric(QStyle::PM_IndicatorWidth, &opcion, this),
            style()->pixelMetric(QStyle::PM_IndicatorHeight, &opcion, this)};
}

int CasillaAjustable::inicioTexto() const {
    QStyleOptionButton opcion;
    initStyleOption(&opcion);
    return tamanoCaja().width() + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opcion, this);
}

// The taller of box and wrapped text, plus padding: a 16 px box beside 54 px of text gives 54 + 4
// = 58. The text width is kept at 1 or more for widths smaller than the box, and the 100000 only
// leaves the height unbounded.
int CasillaAjustable::heightForWidth(int ancho) const {
    const int anchoTexto = std::max(1, ancho - inicioTexto());
    const QRect texto = fontMetrics().boundingRect(QRect(0, 0, anchoTexto, 100000), kFlagsTexto, text());
    return std::max(tamanoCaja().height(), texto.height()) + 2 * kRellenoCasilla;
}

QSize CasillaAjustable::sizeHint() const {
    // Room for the whole text on one line, with a pixel to spare.
    const int ancho = inicioTexto() + fontMetrics().horizontalAdvance(text()) + 1;
    return {ancho, heightForWidth(ancho)};
}

QSize CasillaAjustable::minimumSizeHint() const {
    // As narrow as the longest word allows.
    int palabra = 0;
    for (const auto& p : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        palabra = std::max(palabra, fontMetrics().horizontalAdvance(p));
    }
    // The height covers the box alone; the height a wrapped text needs comes from
    // heightForWidth().
    return {inicioTexto() + palabra + 1, tamanoCaja().height() + 2 * kRellenoCasilla};
}

void CasillaAjustable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton opcion;
    initStyleOption(&opcion);
    const QSize caja = tamanoCaja();
    // Centres the box on the first line: a 20 px line and a 16 px box move it down 2 px. A box
    // taller than the line stays at the top padding.
    const int alturaLinea = fontMetrics().height();
    // The box sits beside the first line.
    opcion.rect =
        QRect(0, kRellenoCasilla + std::max(0, (alturaLinea - caja.height()) / 2), caja.width(), caja.height());
    // The style draws only the indicator; the text is drawn separately below so that it can wrap.
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opcion, &p, this);
    const QRect zona(inicioTexto(), kRellenoCasilla, width() - inicioTexto(), height() - 2 * kRellenoCasilla);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(zona, kFlagsTexto, text());
    if (hasFocus()) {
        QStyleOptionFocusRect foco;
        foco.initFrom(this);
        // Round the text with room for the ring, as a plain tick box leaves it.
        foco.rect = fontMetrics().boundingRect(zona, kFlagsTexto, text()).adjusted(-3, -2, 3, 2).intersected(rect());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &foco, &p, this);
    }
}

} // namespace pos::app
