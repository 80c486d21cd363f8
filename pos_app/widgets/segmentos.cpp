#include "widgets/segmentos.h"

#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/teclado.h"

#include <QKeyEvent>

namespace pos::app {

GrupoOpciones::GrupoOpciones(QObject* padre) : QObject(padre) {}

void GrupoOpciones::agregar(QAbstractButton* opcion) {
    m_opciones.append(opcion);
    opcion->installEventFilter(this);
    connect(opcion, &QAbstractButton::toggled, this, [this] { actualizarParada(); });
    actualizarParada();
}

QAbstractButton* GrupoOpciones::parada() const {
    QAbstractButton* primera = nullptr;
    for (QAbstractButton* o : m_opciones) {
        if (!o) {
            continue;
        }
        if (o->isChecked()) {
            return o;
        }
        primera = primera ? primera : o;
    }
    return primera;
}

void GrupoOpciones::actualizarParada() {
    // The others still take the keyboard from a click, and from the arrows.
    const QAbstractButton* laParada = parada();
    for (QAbstractButton* o : m_opciones) {
        if (o) {
            o->setFocusPolicy(o == laParada ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
}

bool GrupoOpciones::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    int paso = 0;
    switch (tecla->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        paso = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        paso = 1;
        break;
    default:
        return false;
    }
    if (tecla->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    const qsizetype aqui = m_opciones.indexOf(qobject_cast<QAbstractButton*>(objeto));
    if (aqui < 0) {
        return false;
    }
    // The next option that can be chosen, in the arrow's direction; at either end the key does nothing (it would
    // scroll what holds the group).
    for (qsizetype i = aqui + paso; i >= 0 && i < m_opciones.size(); i += paso) {
        QAbstractButton* destino = m_opciones[i];
        if (destino && destino->isEnabled() && destino->isVisible()) {
            destino->setFocus(paso > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            llevarALaVista(destino);
            destino->click();
            break;
        }
    }
    return true;
}

EleccionSegmentada::EleccionSegmentada(const QString& nombre, QWidget* padre)
    : QWidget(padre), m_grupo(new GrupoOpciones(this)) {
    setObjectName(nombre);
    new DisposicionFlujo(this, 8, 8);
}

void EleccionSegmentada::agregar(const QString& valor, const QString& etiqueta) {
    auto* opcion = new Segmento(valor, etiqueta, this);
    // One chosen at a time, kept by hand: the group's keys, never an exclusive button group's.
    connect(opcion, &QAbstractButton::clicked, this, [this, valor] {
        elegir(valor);
        emit elegido(valor);
    });
    m_opciones.append(opcion);
    layout()->addWidget(opcion);
    m_grupo->agregar(opcion);
    if (m_opciones.size() == 1) {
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
    // An unknown value leaves none chosen.
    Segmento* elegida = nullptr;
    for (Segmento* s : m_opciones) {
        s->setChecked(s->valor() == valor);
        if (s->isChecked()) {
            elegida = s;
        }
    }
    // The keyboard comes into the choice on the option chosen (else the first): Enter there, which presses it,
    // keeps what was chosen instead of choosing the first option.
    if (!m_opciones.isEmpty()) {
        setFocusProxy(elegida ? elegida : m_opciones.first());
    }
}

} // namespace pos::app
