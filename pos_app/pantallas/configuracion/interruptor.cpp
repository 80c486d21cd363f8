/*
 * Puts a tick box and an optional explanation together as one setting. The box is the only holder
 * of the state: reads and writes go straight to it, and the user's clicks are passed on as
 * `cambiado`.
 */
#include "pantallas/configuracion/interruptor.h"

#include "pantallas/configuracion/teclas.h"
#include "widgets/casilla.h"
#include "widgets/estilo.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace pos::app {

Interruptor::Interruptor(const QString& nombre, const QString& titulo, const QString& subtitulo, QWidget* padre)
    : QWidget(padre), m_casilla(new CasillaAjustable(titulo)) {
    setObjectName(nombre);
    m_casilla->setObjectName(QStringLiteral("casilla"));
    enterConfirma(m_casilla);
    setFocusProxy(m_casilla);
    // `clicked` is not emitted by setChecked(), unlike `toggled`, so a value set by code never
    // reaches `cambiado`.
    connect(m_casilla, &QCheckBox::clicked, this, &Interruptor::cambiado);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 4, 0, 4);
    capa->setSpacing(0);
    capa->addWidget(m_casilla);
    if (!subtitulo.isEmpty()) {
        auto* linea = new QLabel(subtitulo);
        linea->setObjectName(QStringLiteral("subtitulo"));
        linea->setWordWrap(true);
        hacerTextoSecundario(linea);
        // Under the title, not under the box.
        QStyleOptionButton opcion;
        opcion.initFrom(m_casilla);
        // The indent is box plus gap: a style with 16 and 6 pixels starts the subtitle at 22.
        const int sangria = m_casilla->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opcion, m_casilla) +
                            m_casilla->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opcion, m_casilla);
        linea->setContentsMargins(sangria, 0, 0, 0);
        capa->addWidget(linea);
    }
}

bool Interruptor::activo() const {
    return m_casilla->isChecked();
}

void Interruptor::ponerActivo(bool activo) {
    // Silences `toggled` too, until the function returns.
    const QSignalBlocker quieto(m_casilla);
    m_casilla->setChecked(activo);
}

} // namespace pos::app
