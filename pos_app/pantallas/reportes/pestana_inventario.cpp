/*
 * Lists the stock with its value and adds up the totals at cost and at sale price. The loader runs
 * the report and hands the result to mostrar, which keeps a copy in m_existencias and draws one
 * row per entry in the same order. That shared order is what lets a chosen row number lead back to
 * its product, and the same copy feeds the export.
 */
#include "pantallas/reportes/pestana_inventario.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/pantalla_kardex.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QLabel>
#include <QPushButton>

namespace pos::app {

PestanaInventario::PestanaInventario(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new ContenidoLista(true), padre),
      m_contenido(static_cast<ContenidoLista*>(m_cargador->contenido())) {
    setObjectName(QStringLiteral("pestanaInventario"));
    m_contenido->ponerPista(QStringLiteral("Toca un producto para ver su kárdex"));
    connect(m_contenido->exportar(), &QPushButton::clicked, this, [this] {
        exportarCsv(this, m_estado, QStringLiteral("inventario"), ServicioReportes::csvInventario(m_existencias));
    });
    // The row number indexes m_existencias, so it is checked against both ends before the cast to
    // an unsigned index.
    connect(m_contenido->lista(), &ListaReporte::elegido, this, [this](int fila) {
        if (fila >= 0 && fila < static_cast<int>(m_existencias.size())) {
            abrirPagina(this, new PantallaKardex(m_estado, m_existencias[static_cast<size_t>(fila)].producto));
        }
    });
}

// The stock is that of the moment, so the period is ignored and the loader gets an empty
// description.
void PestanaInventario::cargar(const Periodo&) {
    m_cargador->cargar(
        reporteConSesion(m_estado,
                         [](Servicios& s, const Sesion& sesion) { return s.reportes.inventarioValorizado(sesion); }),
        QString(), [this](const std::vector<ExistenciaValorizada>& e) { mostrar(e); });
}

void PestanaInventario::mostrar(const std::vector<ExistenciaValorizada>& existencias) {
    // Replaced before the rows are drawn, so the list and the copy behind it change in one call.
    m_existencias = existencias;
    qint64 aCosto = 0;
    qint64 aPrecio = 0;
    std::vector<RenglonReporte> renglones;
    renglones.reserve(existencias.size());
    for (const auto& e : existencias) {
        // The totals add the same per-entry values the rows show, so at cost the heading equals
        // the sum of the right-hand column.
        aCosto += e.valorCosto();
        aPrecio += e.valorVenta();
        renglones.push_back(
            {.titulo = e.producto.nombre,
             .lineas = {QStringLiteral("Existencia ") + cantidadConUnidad(e.existencia, e.producto.unidad) +
                        QStringLiteral(" · costo ") + formatearPesos(e.producto.costo)},
             .derecha = formatearPesos(e.valorCosto())});
    }
    m_contenido->encabezado()->setText(QStringLiteral("Valor a costo ") + formatearPesos(aCosto) +
                                       QStringLiteral(" · a precio de venta ") + formatearPesos(aPrecio));
    m_contenido->lista()->ponerRenglones(std::move(renglones));
}

} // namespace pos::app
