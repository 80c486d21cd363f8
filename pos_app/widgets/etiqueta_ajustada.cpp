/*
 * Wraps a label's text and paints it line by line, in place of QLabel's own layout and drawing.
 * The wrapping is worked out in lineas(), which keeps no cache: heightForWidth() counts its lines
 * and paintEvent() draws them, so height and drawing agree as long as both pass the width left
 * inside the margins.
 */
#include "widgets/etiqueta_ajustada.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace pos::app {

namespace {

// What the label asks for at most when nothing constrains it: about a line of a short sentence.
constexpr int kCaracteresPreferidos = 48;
constexpr int kCaracteresMinimos = 6;

} // namespace

EtiquetaAjustada::EtiquetaAjustada(int maxLineas, QWidget* padre) : QLabel(padre), m_maxLineas(maxLineas) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QStringList EtiquetaAjustada::lineas(int ancho) const {
    QStringList resultado;
    const QString todo = text();
    if (todo.isEmpty() || ancho <= 0) {
        return resultado;
    }
    QTextLayout disposicion(todo, font());
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposicion.setTextOption(opcion);
    disposicion.beginLayout();
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
        linea.setLineWidth(ancho);
        // With a maximum of 2, the second pass finds one line stored and elides everything from
        // there on; with 0 this branch is never taken.
        if (m_maxLineas > 0 && resultado.size() == m_maxLineas - 1) {
            // The last line shown takes the rest of the text, cut with "…".
            resultado << fontMetrics().elidedText(todo.mid(linea.textStart()).simplified(), Qt::ElideRight, ancho);
            break;
        }
        resultado << todo.mid(linea.textStart(), linea.textLength()).trimmed();
    }
    disposicion.endLayout();
    return resultado;
}

int EtiquetaAjustada::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    const int util = ancho - m.left() - m.right();
    // An empty text, or a width used up by the margins, still counts as one line.
    const auto n = static_cast<int>(std::max<qsizetype>(1, lineas(util).size()));
    return n * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize EtiquetaAjustada::sizeHint() const {
    const QMargins m = contentsMargins();
    // A short text asks for its own width, a long one for 48 average characters; heightForWidth()
    // takes the margins off again.
    const int ancho =
        std::min(fontMetrics().horizontalAdvance(text()), kCaracteresPreferidos * fontMetrics().averageCharWidth()) +
        m.left() + m.right() + 1;
    return {ancho, heightForWidth(ancho)};
}

QSize EtiquetaAjustada::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {kCaracteresMinimos * fontMetrics().averageCharWidth() + m.left() + m.right(),
            fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

void EtiquetaAjustada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QRect zona = contentsRect();
    const int alto = fontMetrics().lineSpacing();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int y = zona.top();
    for (const QString& linea : lineas(zona.width())) {
        if (y + alto > zona.bottom() + alto / 2 + 1 && y > zona.top()) {
            break; // no room for another line
        }
        p.drawText(QRect(zona.left(), y, zona.width(), alto), horizontal | Qt::AlignVCenter, linea);
        y += alto;
    }
}

} // namespace pos::app
