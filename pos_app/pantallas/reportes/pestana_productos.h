#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <vector>

namespace pos::app {

class ContenidoLista;

// "Productos": what was sold in the period, product by product, the largest amount first: the name, the quantity
// with its unit and the profit without taxes under it, the amount at the right. Exports "productos_vendidos".
class PestanaProductos : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaProductos(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    ContenidoLista* contenido() const { return m_contenido; }

private:
    void mostrar(const std::vector<ProductoVendido>& productos);

    ContenidoLista* m_contenido;
    std::vector<ProductoVendido> m_productos;
};

} // namespace pos::app
