/*
 * Lists the products sold in a period with their quantity, profit and amount. The loader runs the
 * report for the period and passes the answer to mostrar, which stores it in m_productos and
 * builds the heading and the rows from it. The export writes that stored copy, so the file holds
 * what the list shows without a second query.
 */
#include "pantallas/reportes/pestana_productos.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/lista_reporte.h"
#include "widgets/formato.h"

#include <QLabel>
#include <QPushButton>

namespace pos::app {

PestanaProductos::PestanaProductos(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new ContenidoLista(true), padre),
      m_contenido(static_cast<ContenidoLista*>(m_cargador->contenido())) {
    setObjectName(QStringLiteral("pestanaProductos"));
    // Before the first answer m_productos is empty, and the export then gets an empty list.
    connect(m_contenido->exportar(), &QPushButton::clicked, this, [this] {
        exportarCsv(this, m_estado, QStringLiteral("productos_vendidos"), ServicioReportes::csvProductos(m_productos));
    });
}

void PestanaProductos::cargar(const Periodo& periodo) {
    m_cargador->cargar(reporteConSesion(m_estado,
                                        [periodo](Servicios& s, const Sesion& sesion) {
                                            return s.reportes.productosVendidos(sesion, periodo);
                                        }),
                       periodo.descripcion(), [this](const std::vector<ProductoVendido>& p) { mostrar(p); });
}

void PestanaProductos::mostrar(const std::vector<ProductoVendido>& productos) {
    // Kept because the export runs later, when the reference received here is no longer valid.
    m_productos = productos;
    m_contenido->encabezado()->setText(cuenta(static_cast<qint64>(productos.size()), QStringLiteral("producto vendido"),
                                              QStringLiteral("productos vendidos")));
    std::vector<RenglonReporte> renglones;
    renglones.reserve(productos.size());
    // The rows keep the order of the report; nothing is sorted here.
    for (const auto& p : productos) {
        renglones.push_back({.titulo = p.producto.nombre,
                             .lineas = {cantidadConUnidad(p.cantidad, p.producto.unidad) +
                                        QStringLiteral(" · utilidad ") + formatearPesos(p.utilidad())},
                             .derecha = formatearPesos(p.importe)});
    }
    m_contenido->lista()->ponerRenglones(std::move(renglones));
}

} // namespace pos::app
