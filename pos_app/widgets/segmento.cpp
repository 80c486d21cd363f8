/*
 * Measures and paints a checkable button by hand. Its width depends on whether it is checked, so
 * each toggle asks the layout for a new geometry. Measuring and painting share the same padding
 * and tick constants, and must change together or the text gets cut.
 */
#include "widgets/segmento.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pos::app {

namespace {

constexpr int kAlto = 36;
constexpr int kRellenoSegmento = 14;
constexpr int kMarca = 18; // room for the tick of the chosen option

} // namespace

Segmento::Segmento(const QString& valor, const QString& etiqueta, QWidget* padre)
    : QAbstractButton(padre), m_valor(valor) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    setObjectName(QStringLiteral("opcion_") + valor);
    setText(etiqueta);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tick takes room: the row lays itself out again.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

QSize Segmento::sizeHint() const {
    const QFontMetrics medidas(font());
    // A 50-pixel label asks for 14 + 50 + 14 = 78 pixels, or 96 when checked. A font 24 pixels
    // high raises the height from 36 to 40.
    return {kRellenoSegmento + (isChecked() ? kMarca : 0) + medidas.horizontalAdvance(text()) + kRellenoSegmento,
            std::max(kAlto, medidas.height() + 16)};
}

void Segmento::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    // The half-pixel inset centres the one-pixel border on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fondo = isChecked() ? colorSuperficieTenue(paleta) : paleta.color(QPalette::Base);
    if (underMouse() && isEnabled()) {
        // A factor under 100 makes darker() lighten: 80 brightens the fill, 104 darkens it
        // slightly.
        fondo = fondo.darker(paletaOscura(paleta) ? 80 : 104);
    }
    p.setPen(QPen(paleta.color(QPalette::Mid), 1));
    p.setBrush(fondo);
    p.drawRoundedRect(caja, 8, 8);
    if (hasFocus()) {
        pintarFoco(&p, QRectF(rect()), colorPrimario(paleta), 8);
    }

    // Disabled wins over checked.
    const QColor tinta = !isEnabled()  ? paleta.color(QPalette::Disabled, QPalette::WindowText)
                         : isChecked() ? colorSobreSuperficieTenue(paleta)
                                       : paleta.color(QPalette::WindowText);
    if (isChecked()) {
        QPainterPath marca;
        // The tick spans x 15 to 25, within the room between the padding (14) and the text (32).
        const qreal cx = kRellenoSegmento + 6;
        const qreal cy = height() / 2.0;
        marca.moveTo(cx - 5, cy);
        marca.lineTo(cx - 1.5, cy + 3.5);
        marca.lineTo(cx + 5, cy - 3.5);
        p.setPen(QPen(tinta, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(marca);
    }
    p.setPen(tinta);
    const int izquierda = kRellenoSegmento + (isChecked() ? kMarca : 0);
    // The two extra pixels are slack: a checked button 96 wide gives its 50-pixel label 52.
    p.drawText(QRect(izquierda, 0, width() - izquierda - kRellenoSegmento + 2, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace pos::app
