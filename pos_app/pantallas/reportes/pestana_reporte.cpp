/*
 * Gives the report tabs their common frame: a vertical layout filled by the loader, with room
 * above it for an optional control.
 */
#include "pantallas/reportes/pestana_reporte.h"

#include <QVBoxLayout>

namespace pos::app {

PestanaReporte::PestanaReporte(EstadoApp& estado, QWidget* contenido, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cargador(new CargadorReporte(contenido)) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_cargador, 1);
}

void PestanaReporte::ponerControl(QWidget* control) {
    auto* zona = new QWidget;
    auto* capa = new QVBoxLayout(zona);
    capa->setContentsMargins(16, 12, 16, 4);
    capa->addWidget(control, 0, Qt::AlignLeft);
    // The cast holds because the constructor installs a QVBoxLayout. Position 0 puts the control
    // over the loader.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, zona);
}

} // namespace pos::app
