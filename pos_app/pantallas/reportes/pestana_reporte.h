#pragma once

#include "pantallas/reportes/cargador_reporte.h"
#include "reportes/periodo.h"

#include <QWidget>

namespace pos::app {

class EstadoApp;

// One tab of the reports screen: its report, computed again each time the tab is drawn, shown through its loader.
class PestanaReporte : public QWidget {
    Q_OBJECT
public:
    // `contenido` is what the tab shows once its report answered.
    PestanaReporte(EstadoApp& estado, QWidget* contenido, QWidget* padre = nullptr);

    // Calls the report again for the screen's period (the tabs that take none ignore it).
    virtual void cargar(const Periodo& periodo) = 0;
    CargadorReporte* cargador() const { return m_cargador; }

protected:
    // Puts a control (a choice of what the report shows) above the loader, which never hides it.
    void ponerControl(QWidget* control);

    EstadoApp& m_estado;
    CargadorReporte* m_cargador;
};

} // namespace pos::app
