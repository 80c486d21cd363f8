/*
 * Shows one customer as a clickable row: child labels carry the avatar, name, detail and balance,
 * while the button underneath receives the mouse and keyboard and paints the background. The
 * contents are set once in the constructor from a FilaCliente, and a copy of the customer is kept
 * for whoever handles the click. Afterwards the hover and chosen flags change, and each change
 * asks for a repaint that paintEvent turns into the row's look.
 */
#include "pantallas/clientes/renglon_cliente.h"

#include "dominio/dinero.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "widgets/estilo.h"
#include "widgets/teclado.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace pos::app {

RenglonCliente::RenglonCliente(const FilaCliente& fila, QWidget* padre)
    : QAbstractButton(padre), m_cliente(fila.cliente), m_avatar(new QLabel(this)) {
    setObjectName(QStringLiteral("renglonCliente"));
    setText(fila.cliente.nombre);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_avatar->setFixedSize(40, 40);
    m_avatar->setAlignment(Qt::AlignCenter);
    const Icono dibujo = fila.cliente.tipo == kEmpresa ? Icono::empresa : Icono::persona;
    seguirTema(m_avatar, [this, dibujo] {
        // The pixmap is made in device pixels but drawn in logical ones: at a ratio of 2 it holds
        // 80 x 80 pixels while the circle is still 40 x 40. The 20 x 20 icon at (10, 10) leaves 10
        // on every side, so it sits in the centre.
        QPixmap imagen(QSize(40, 40) * devicePixelRatioF());
        imagen.setDevicePixelRatio(devicePixelRatioF());
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colorSuperficieTenue(palette()));
        p.drawEllipse(QRectF(0, 0, 40, 40));
        icono(dibujo, colorSobreSuperficieTenue(palette())).paint(&p, QRect(10, 10, 20, 20));
        // Painting has to end before the label takes the pixmap, since the painter is still active
        // on it until then.
        p.end();
        m_avatar->setPixmap(imagen);
    });

    auto* nombre = new QLabel(fila.cliente.nombre, this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(fuenteEscalada(nombre, 1.05, true));
    nombre->setWordWrap(true);
    auto* detalle = new QLabel(fila.detalle, this);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setWordWrap(true);
    hacerTextoSecundario(detalle);
    // An empty detail is hidden and takes no height. A single blank is not empty and keeps its
    // line, which SelectorCliente uses to give customers without a phone rows of equal height.
    detalle->setVisible(!fila.detalle.isEmpty());
    auto* saldo = new QLabel(fila.saldo ? formatearPesos(*fila.saldo) : QString(), this);
    saldo->setObjectName(QStringLiteral("saldo"));
    saldo->setFont(fuenteEscalada(saldo, 1.05, true));
    saldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    saldo->setVisible(fila.saldo.has_value());
    for (QWidget* w : {static_cast<QWidget*>(nombre), static_cast<QWidget*>(detalle), static_cast<QWidget*>(saldo),
                       static_cast<QWidget*>(m_avatar)}) {
        // The mouse passes through the labels to the row, so a press anywhere on it counts as a
        // press of the button.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre);
    textos->addWidget(detalle);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 8, 16, 8);
    capa->setSpacing(16);
    capa->addWidget(m_avatar);
    capa->addLayout(textos, 1);
    capa->addWidget(saldo);
}

QSize RenglonCliente::sizeHint() const {
    // The row is at least 60 high and grows with its contents: a layout asking for 44 gives 60,
    // one asking for 75 gives 75. The vertical policy is Fixed, so this height is the one the row
    // gets.
    return {320, std::max(60, layout()->sizeHint().height())};
}

void RenglonCliente::enterEvent(QEnterEvent* evento) {
    m_encima = true;
    update();
    QAbstractButton::enterEvent(evento);
}

void RenglonCliente::leaveEvent(QEvent* evento) {
    m_encima = false;
    update();
    QAbstractButton::leaveEvent(evento);
}

// Changes the look alone; the keyboard focus stays where it is.
void RenglonCliente::ponerMarcado(bool marcado) {
    m_marcado = marcado;
    update();
}

void RenglonCliente::keyPressEvent(QKeyEvent* evento) {
    // Keys that teclaDeFila does not take go on to the button, which keeps its own handling such
    // as Space for a click.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonCliente::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = m_encima, .marcada = m_marcado, .pulsada = isDown()});
}

} // namespace pos::app
