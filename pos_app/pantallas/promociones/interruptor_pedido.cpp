/*
 * Draws a two-state switch and turns the user's actions into requests rather than changes. A click
 * or a key ends in nextCheckState, which emits the opposite of the current value and leaves the
 * checked state alone. The drawing follows isChecked(), so the knob moves only after setChecked.
 */
#include "pantallas/promociones/interruptor_pedido.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QKeyEvent>
#include <QPainter>

namespace pos::app {

InterruptorPedido::InterruptorPedido(QWidget* padre) : QAbstractButton(padre) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize InterruptorPedido::sizeHint() const {
    return {52, 32};
}

// The base class would flip the state here; without that flip, a refused request needs no undoing.
void InterruptorPedido::nextCheckState() {
    emit pedido(!isChecked());
}

void InterruptorPedido::keyPressEvent(QKeyEvent* evento) {
    // click() takes Enter along the same path as the mouse, through nextCheckState.
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(evento);
}

void InterruptorPedido::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista(4, 8, width() - 8, 16);
    const QColor activo = colorPrimario(palette());
    QColor fondo = isChecked() ? activo : palette().color(QPalette::Mid);
    fondo.setAlphaF(isChecked() ? 0.5 : 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(pista, 8, 8);
    const qreal lado = 24;
    // At the hinted size of 52 by 32 the knob's left edge is at 2 when off and at 26 when on, 4
    // pixels from the top.
    const QRectF perilla(isChecked() ? width() - lado - 2 : 2, (height() - lado) / 2, lado, lado);
    p.setBrush(isChecked() ? activo : palette().color(QPalette::Button));
    p.setPen(QPen(palette().color(QPalette::Mid), isChecked() ? 0 : 1));
    p.drawEllipse(perilla);
    if (hasFocus()) {
        pintarFoco(&p, QRectF(rect()), palette().color(QPalette::Highlight), height() / 2.0);
    }
}

} // namespace pos::app
