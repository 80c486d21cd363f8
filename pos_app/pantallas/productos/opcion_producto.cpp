/*
 * Keeps the yes-or-no value in one place, the tick box: reading and setting go straight to it, and
 * nothing is copied. A user's click comes out as cambiada, while a value set from code stays
 * silent, so a form can fill itself in without hearing its own change.
 */
#include "pantallas/productos/opcion_producto.h"

#include "widgets/casilla.h"
#include "widgets/estilo.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace pos::app {

OpcionProducto::OpcionProducto(const QString& nombre, const QString& titulo, const QString& subtitulo, QWidget* padre)
    : QWidget(padre), m_casilla(new CasillaAjustable(titulo, this)), m_subtitulo(new QLabel(this)) {
    setObjectName(nombre);
    m_casilla->setObjectName(QStringLiteral("casilla"));
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    m_subtitulo->setWordWrap(true);
    hacerTextoSecundario(m_subtitulo);
    // The line starts under the title, past the box.
    QStyleOptionButton opcion;
    opcion.initFrom(m_casilla);
    // With a tick box 16 pixels wide and a label spacing of 6, the line starts at 22. The style is
    // asked once, here.
    const int sangria = m_casilla->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opcion, m_casilla) +
                        m_casilla->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opcion, m_casilla);
    m_subtitulo->setContentsMargins(sangria, 0, 0, 0);
    ponerSubtitulo(subtitulo);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_casilla);
    capa->addWidget(m_subtitulo);
    setFocusProxy(m_casilla);
    // Qt emits clicked for the user's action and not for setChecked, unlike toggled.
    connect(m_casilla, &QCheckBox::clicked, this, &OpcionProducto::cambiada);
}

bool OpcionProducto::marcada() const {
    return m_casilla->isChecked();
}

void OpcionProducto::marcar(bool marcada) {
    // Until the function returns, toggled is held back too, for whoever listens to the box
    // directly.
    const QSignalBlocker callado(m_casilla);
    m_casilla->setChecked(marcada);
}

void OpcionProducto::ponerTitulo(const QString& titulo) {
    m_casilla->setText(titulo);
    // A longer title may need more room, so the layout has to measure the box again.
    m_casilla->updateGeometry();
}

void OpcionProducto::ponerSubtitulo(const QString& subtitulo) {
    m_subtitulo->setText(subtitulo);
    m_subtitulo->setVisible(!subtitulo.isEmpty());
}

} // namespace pos::app
