#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <vector>

namespace pos::app {

class ContenidoLista;

// "Cortes": the shifts closed in the period, the last closed first, under a header with their number and the sum of
// their shortfalls; each with when and by whom it was closed, who opened it, the cash expected and counted, and the
// difference at the right (a shortfall in the error colour).
class PestanaCortes : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaCortes(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    ContenidoLista* contenido() const { return m_contenido; }

private:
    void mostrar(const std::vector<CorteReporte>& cortes);

    ContenidoLista* m_contenido;
};

} // namespace pos::app
