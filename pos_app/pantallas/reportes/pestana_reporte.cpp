#include "pantallas/reportes/pestana_reporte.h"

#include <QVBoxLayout>

namespace pos::app {

PestanaReporte::PestanaReporte(EstadoApp& estado, QWidget* contenido, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cargador(new CargadorReporte(contenido)) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_cargador, 1);
}

} // namespace pos::app
