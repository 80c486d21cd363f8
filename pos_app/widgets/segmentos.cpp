#include "widgets/segmentos.h"

#include "widgets/estilo.h"
#include "widgets/flujo.h"

#include <QPainter>
#include <QPainterPath>

namespace pos::app {

EleccionSegmentada::EleccionSegmentada(const QString& nombre, QWidget* padre) : QWidget(padre) {
    setObjectName(nombre);
    new DisposicionFlujo(this, 8, 8);
}

void EleccionSegmentada::agregar(const QString& valor, const QString& etiqueta) {
    auto* opcion = new Segmento(valor, etiqueta, this);
    // One chosen at a time, kept by hand: in an exclusive button group the options would be a single Tab stop.
    connect(opcion, &QAbstractButton::clicked, this, [this, valor] {
        elegir(valor);
        emit elegido(valor);
    });
    m_opciones.append(opcion);
    layout()->addWidget(opcion);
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
