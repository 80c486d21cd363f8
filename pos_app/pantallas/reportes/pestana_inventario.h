#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <vector>

namespace pos::app {

class ContenidoLista;

// "Inventario": every active product that is not a kit, by name, with its stock and its value at cost, under the
// totals at cost and at sale price. A row (a click or Enter) opens the product's kárdex over the reports screen.
// Exports "inventario". Takes no period; a redraw keeps the figures on screen until the new ones arrive.
class PestanaInventario : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaInventario(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    ContenidoLista* contenido() const { return m_contenido; }

private:
    void mostrar(const std::vector<ExistenciaValorizada>& existencias);

    ContenidoLista* m_contenido;
    std::vector<ExistenciaValorizada> m_existencias;
};

} // namespace pos::app
