/*
 * Paints a label's text on one line, cut anew at each paint to the current width, while text()
 * keeps the whole string.
 */
#include "widgets/texto_recortado.h"

#include <QPainter>

namespace pos::app {

TextoRecortado::TextoRecortado(QWidget* padre) : QLabel(padre) {
    // Ignored keeps the width in sizeHint from claiming space, so a long text takes what the
    // layout leaves.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize TextoRecortado::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize TextoRecortado::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void TextoRecortado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect zona = contentsRect();
    p.setPen(palette().color(foregroundRole()));
    p.drawText(zona, static_cast<int>(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, zona.width()));
}

} // namespace pos::app
