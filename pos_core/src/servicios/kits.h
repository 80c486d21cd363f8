#pragma once

#include "db/tablas_catalogo.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "servicios/inventario.h"

#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Kits: a product sold as one item and made of other products. A kit keeps no stock of its own; its cost and its
// stock follow its components.
class ServicioKits {
public:
    explicit ServicioKits(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(reloj), m_inventario(datos, reloj) {}

    // Creates the kit with its components (component id and quantity per kit in thousandths, in row order; an id
    // given twice keeps its first place and its last quantity) and its VAT code. A blank barcode stores none.
    db::Producto crear(const Sesion& sesion, const QString& nombre, qint64 precio, const QString& codigoBarras,
                       const std::vector<std::pair<QString, qint64>>& componentes,
                       const QString& tasaIva = QStringLiteral("16"));
    // Each component's product, active or not, with its quantity per kit in thousandths, in row order.
    std::vector<std::pair<db::Producto, qint64>> componentes(const QString& kitId);
    // The cost of one kit from its components' current costs.
    qint64 costo(const QString& kitId);
    // How many whole kits the components' stock allows, in thousandths of a kit; never below 0.
    qint64 existencia(const QString& kitId);

private:
    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioInventario m_inventario;
};

} // namespace pos
