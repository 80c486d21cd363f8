#include "pantallas/venta/opcion.h"

#include "pantallas/venta/piezas_venta.h"
#include "widgets/estilo.h"
#include "widgets/teclado.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pos::app {

Opcion::Opcion(const QString& nombre, const QString& titulo, const QString& subtitulo, const QString& derecha,
               QWidget* marca) {
    setObjectName(nombre);
    setText(titulo);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // As tall as its texts wrapped at its width: a fixed height would be theirs at the width they would like, and a
    // name that takes more lines at the dialog's width would be cut at the top and the bottom.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(12, 8, 12, 8);
    capa->setSpacing(12);
    if (marca) {
        marca->setParent(this);
        marca->setAttribute(Qt::WA_TransparentForMouseEvents);
        marca->setFocusPolicy(Qt::NoFocus);
        capa->addWidget(marca);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* t = etiqueta(QStringLiteral("titulo"), titulo);
    t->setWordWrap(true);
    textos->addWidget(t);
    if (!subtitulo.isEmpty()) {
        auto* s = etiqueta(QStringLiteral("subtitulo"), subtitulo);
        s->setWordWrap(true);
        hacerTextoSecundario(s);
        textos->addWidget(s);
    }
    capa->addLayout(textos, 1);
    if (!derecha.isEmpty()) {
        auto* d = etiqueta(QStringLiteral("derecha"), derecha);
        d->setFont(fuenteEscalada(d, 1.0, true));
        capa->addWidget(d);
    }
    for (QLabel* l : findChildren<QLabel*>()) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize Opcion::sizeHint() const {
    return layout()->sizeHint().expandedTo(QSize(200, 48));
}

void Opcion::keyPressEvent(QKeyEvent* evento) {
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void Opcion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

} // namespace pos::app
