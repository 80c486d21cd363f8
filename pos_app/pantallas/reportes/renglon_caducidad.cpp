/*
 * Draws one batch in the expiries list and decides how its expiry is worded and coloured. Three
 * free functions read the days left: one writes the detail, one tells whether it is urgent and one
 * whether it has expired. The row uses the first two. Whether it gets its button is decided by the
 * caller through conBaja, and both the button and Enter end in the darDeBaja signal.
 */
#include "pantallas/reportes/renglon_caducidad.h"

#include "dominio/dinero.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/teclado.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

QString detalleCaducidad(const Caducidad& c) {
    QString cuando;
    // No value means that the expiry could not be read as a date, so this is tested before the
    // number is used.
    if (!c.diasRestantes) {
        cuando = QStringLiteral("fecha no válida");
    } else if (*c.diasRestantes < 0) {
        // The days are negative here, so the sign is turned: -3 is counted as 3 days ago.
        cuando =
            QStringLiteral("caducado hace ") + cuenta(-*c.diasRestantes, QStringLiteral("día"), QStringLiteral("días"));
    } else {
        // The verb agrees with the number: 1 takes "falta", while 0 and 2 take "faltan".
        cuando = (*c.diasRestantes == 1 ? QStringLiteral("falta ") : QStringLiteral("faltan ")) +
                 cuenta(*c.diasRestantes, QStringLiteral("día"), QStringLiteral("días"));
    }
    return QStringLiteral("Caduca ") + c.lote.caducidad + QStringLiteral(" · existencia ") +
           formatearCantidad(c.existencia) + QStringLiteral(" · ") + cuando;
}

bool caducidadUrgente(const Caducidad& c) {
    // The limit is exclusive: 29 days left are urgent, 30 are not.
    return !c.diasRestantes || *c.diasRestantes < 30;
}

bool caducidadVencida(const Caducidad& c) {
    // A batch with 0 days left has not expired yet; from -1 on it has.
    return !c.diasRestantes || *c.diasRestantes < 0;
}

RenglonCaducidad::RenglonCaducidad(const Caducidad& caducidad, bool conBaja, QWidget* padre)
    : QAbstractButton(padre), m_caducidad(caducidad) {
    setObjectName(QStringLiteral("renglonCaducidad"));
    const QString titulo = caducidad.producto.nombre + QStringLiteral(" · lote ") + caducidad.lote.codigo;
    // paintEvent does not draw this text, the label does. It still gives the button its accessible
    // name.
    setText(titulo);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* textoTitulo = new QLabel(titulo, this);
    textoTitulo->setObjectName(QStringLiteral("titulo"));
    textoTitulo->setWordWrap(true);
    auto* detalle = new QLabel(detalleCaducidad(caducidad), this);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setWordWrap(true);
    if (caducidadUrgente(caducidad)) {
        hacerTextoError(detalle);
    } else {
        hacerTextoSecundario(detalle);
    }
    for (QWidget* w : {static_cast<QWidget*>(textoTitulo), static_cast<QWidget*>(detalle)}) {
        // The labels let the mouse through, so hovering over them counts as hovering over the row.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(textoTitulo);
    textos->addWidget(detalle);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 8, 12, 8);
    capa->setSpacing(12);
    capa->addLayout(textos, 1);
    if (conBaja) {
        m_baja = new QPushButton(QStringLiteral("Dar de baja"), this);
        m_baja->setObjectName(QStringLiteral("darDeBaja"));
        m_baja->setAutoDefault(false);
        m_baja->setCursor(Qt::PointingHandCursor);
        m_baja->setMinimumHeight(36);
        // A click does not move the keyboard to the button; Tab does.
        m_baja->setFocusPolicy(Qt::TabFocus);
        connect(m_baja, &QPushButton::clicked, this, &RenglonCaducidad::darDeBaja);
        flechasDeFila(this, m_baja);
        capa->addWidget(m_baja, 0, Qt::AlignVCenter);
    }
}

QSize RenglonCaducidad::sizeHint() const {
    return {320, std::max(56, layout()->sizeHint().height())};
}

void RenglonCaducidad::keyPressEvent(QKeyEvent* evento) {
    const bool enter = evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
    // m_baja is null when the row was made without the button, and Enter is then swallowed here.
    if (enter && !m_baja) {
        return; // nothing to do with this batch
    }
    if (enter) {
        emit darDeBaja();
        return;
    }
    // The row keys go first; what teclaDeFila does not take is left to the button's usual
    // handling.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonCaducidad::paintEvent(QPaintEvent*) {
    // Replaces the button's own drawing: a dividing line that starts 16 pixels in, then the state
    // of the row.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Midlight));
    p.drawLine(rect().bottomLeft() + QPoint(16, 0), rect().bottomRight());
    pintarFila(&p, this, {.encima = underMouse()});
}

} // namespace pos::app
