/*
 * Draws a row of options of which one at most is chosen, each a checkable button painted by hand.
 * The container owns an exclusive button group and a flow layout, and adding an option enters it
 * in both. The group keeps the choice single; the checked state of the buttons is the only record
 * of it, and reading the value searches them. A click is announced by a signal, a choice made from
 * code is not.
 */
#include "comun/segmentos.h"

#include "comun/estilo.h"
#include "comun/flujo.h"

#include <QButtonGroup>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace pos::app {

namespace {

constexpr int kAlto = 36;
constexpr int kRelleno = 14;
constexpr int kMarca = 18; // room for the tick, kept also while not chosen so the rows never reflow

} // namespace

Segmento::Segmento(const QString& valor, const QString& etiqueta, QWidget* padre)
    : QAbstractButton(padre), m_valor(valor) {
    setObjectName(QStringLiteral("opcion_") + valor);
    setText(etiqueta);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Segmento::sizeHint() const {
    const QFontMetrics medidas(font());
    // A label 50 px wide gives 14 + 18 + 50 + 14 = 96 px. A font 17 px high asks for 33 and gets
    // the minimum of 36; one 24 px high gets 40.
    return {kRelleno + kMarca + medidas.horizontalAdvance(text()) + kRelleno, std::max(kAlto, medidas.height() + 16)};
}

void Segmento::enterEvent(QEnterEvent* evento) {
    m_encima = true;
    update();
    QAbstractButton::enterEvent(evento);
}

void Segmento::leaveEvent(QEvent* evento) {
    m_encima = false;
    update();
    QAbstractButton::leaveEvent(evento);
}

void Segmento::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& paleta = palette();
    // Half a pixel inwards, so that the one-pixel border falls on whole pixels and is not cut at
    // the edge.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fondo = isChecked() ? colorSuperficieTenue(paleta) : paleta.color(QPalette::Base);
    if (m_encima && isEnabled()) {
        // QColor::darker with a factor under 100 lightens, so the hovered option gets lighter on a
        // dark palette and slightly darker on a light one.
        fondo = fondo.darker(paletaOscura(paleta) ? 80 : 104);
    }
    QColor borde = hasFocus() ? colorPrimario(paleta) : paleta.color(QPalette::Mid);
    p.setPen(QPen(borde, hasFocus() ? 2 : 1));
    p.setBrush(fondo);
    p.drawRoundedRect(caja, 8, 8);

    const QColor tinta = !isEnabled()  ? paleta.color(QPalette::Disabled, QPalette::WindowText)
                         : isChecked() ? colorSobreSuperficieTenue(paleta)
                                       : paleta.color(QPalette::WindowText);
    if (isChecked()) {
        QPainterPath marca;
        const qreal cx = kRelleno + 6;
        const qreal cy = height() / 2.0;
        marca.moveTo(cx - 5, cy);
        marca.lineTo(cx - 1.5, cy + 3.5);
        marca.lineTo(cx + 5, cy - 3.5);
        p.setPen(QPen(tinta, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(marca);
    }
    p.setPen(tinta);
    // The text starts after the tick's room whether or not the tick is drawn. At 96 px wide it has
    // 96 - 14 - 18 - 14 + 2 = 52 px, two more than the label measured.
    p.drawText(QRect(kRelleno + kMarca, 0, width() - kRelleno - kMarca - kRelleno + 2, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

EleccionSegmentada::EleccionSegmentada(const QString& nombre, QWidget* padre)
    : QWidget(padre), m_grupo(new QButtonGroup(this)) {
    setObjectName(nombre);
    m_grupo->setExclusive(true);
    new DisposicionFlujo(this, 8, 8);
    // The cast holds because agregar puts nothing but Segmento in the group. buttonClicked does
    // not fire for setChecked, so elegir changes the choice without emitting elegido.
    connect(m_grupo, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* boton) { emit elegido(static_cast<Segmento*>(boton)->valor()); });
}

void EleccionSegmentada::agregar(const QString& valor, const QString& etiqueta) {
    auto* opcion = new Segmento(valor, etiqueta, this);
    m_grupo->addButton(opcion);
    m_opciones.append(opcion);
    layout()->addWidget(opcion);
    if (m_opciones.size() == 1) {
        // The first option takes the focus meant for the whole control.
        setFocusProxy(opcion);
    }
}

QString EleccionSegmentada::valor() const {
    for (const Segmento* s : m_opciones) {
        if (s->isChecked()) {
            return s->valor();
        }
    }
    return {};
}

void EleccionSegmentada::elegir(const QString& valor) {
    for (Segmento* s : m_opciones) {
        if (s->valor() == valor) {
            // The exclusive group unchecks the previous option by itself. With repeated values the
            // first one added wins.
            s->setChecked(true);
            return;
        }
    }
    // None matches: no option stays chosen.
    m_grupo->setExclusive(false);
    for (Segmento* s : m_opciones) {
        s->setChecked(false);
    }
    // An exclusive group refuses to uncheck its chosen button, so exclusivity is lifted for the
    // loop and must be restored here, or several options could be chosen afterwards.
    m_grupo->setExclusive(true);
}

} // namespace pos::app
