/*
 * Creates kits, which are products made of other products, and works out their cost and stock from
 * the components. crear writes the product row and one row per component in a single transaction;
 * componentes joins them back together and feeds both costo and existencia. A kit has no stock of
 * its own: existencia derives it from the component stock that the inventory service reports. The
 * cost saved by crear is the one at creation, while costo adds up the components' present costs.
 */
#include "servicios/kits.h"

#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "servicios/catalogo.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace pos {

using db::KitComponentesTable;
using db::ProductosTable;

namespace {

// The components as a map would hold them: one entry per id, at its first place, with its last quantity.
std::vector<std::pair<QString, qint64>> sinRepetir(const std::vector<std::pair<QString, qint64>>& componentes) {
    std::vector<std::pair<QString, qint64>> r;
    // Maps each id to its index in r. An index stays valid when the vector grows, which a pointer
    // or iterator would not. For A 1000, B 2000, A 3000 the result is A 3000, B 2000: the quantity
    // is replaced, not added.
    QHash<QString, size_t> lugar;
    for (const auto& [id, cantidad] : componentes) {
        if (const auto it = lugar.constFind(id); it != lugar.constEnd()) {
            r[*it].second = cantidad;
        } else {
            lugar.insert(id, r.size());
            r.emplace_back(id, cantidad);
        }
    }
    return r;
}

} // namespace

db::Producto ServicioKits::crear(const Sesion& sesion, const QString& nombre, qint64 precio,
                                 const QString& codigoBarras,
                                 const std::vector<std::pair<QString, qint64>>& componentes, const QString& tasaIva) {
    sesion.exigir(Permiso::administrarCatalogo);
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty() || precio < 1) {
        throw ErrorArgumento(QStringLiteral("El kit necesita nombre y precio"));
    }
    exigirImporte(precio);
    const auto partes = sinRepetir(componentes);
    if (partes.empty()) {
        throw ErrorArgumento(QStringLiteral("El kit necesita componentes"));
    }
    const auto codigo = textoLimpio(codigoBarras);
    // The components are looked up in the same transaction that writes the kit, and a throw from
    // any check or insert leaves no kit with only part of its components.
    return m_datos.transaccion([&] {
        db::Parametros ids;
        for (const auto& [id, cantidad] : partes) {
            ids.emplace_back(id);
        }
        // One query fetches all the components. They are keyed by id because the rows need not
        // come in the caller's order, and an id without a row shows up as missing in the loop
        // below.
        QHash<QString, db::Producto> productos;
        for (auto& p : m_datos.productos().lista(db::en(ProductosTable::c::id, ids))) {
            productos.insert(p.id, std::move(p));
        }
        qint64 costo = 0;
        for (const auto& [id, cantidad] : partes) {
            const auto it = productos.constFind(id);
            if (it == productos.constEnd()) {
                throw ErrorArgumento(QStringLiteral("Componente inexistente"));
            }
            // Refusing kits as components keeps the structure one level deep, so costo and
            // existencia can read the components directly without recursion or the risk of a
            // cycle.
            if (it->esKit) {
                throw ErrorArgumento(QStringLiteral("Un kit no puede llevar otro kit (") + it->nombre +
                                     QLatin1Char(')'));
            }
            if (cantidad <= 0) {
                throw ErrorArgumento(QStringLiteral("Cantidad inválida de ") + it->nombre);
            }
            exigirCantidad(cantidad);
            costo = sumarImportes(costo, importePorCantidad(it->costo, cantidad));
        }
        // Has to follow the loop, since the cost it checks is the sum just built from the
        // components.
        validarValoresProducto(precio, costo, tasaIva, 0);
        // The barcode is optional; the check that no other product uses it is made only when there
        // is one.
        if (codigo) {
            exigirCodigoLibre(m_datos, *codigo);
        }
        const auto kit =
            m_datos.productos().insertarDevolviendo(db::ProductosCompanion{.id = nuevoId(),
                                                                           .codigoBarras = codigo,
                                                                           .nombre = limpio,
                                                                           .precio = precio,
                                                                           .costo = costo,
                                                                           .tasaIva = tasaIva,
                                                                           .tasaIepsPb = qint64{0},
                                                                           .esKit = true,
                                                                           .actualizadoEn = fechaHoraIso(m_reloj())});
        // Comes after the kit's own insert because each row refers to the id of that new product.
        // The rows go in the caller's order, which componentes gets back by sorting on rowid.
        for (const auto& [id, cantidad] : partes) {
            m_datos.kitComponentes().insertar(db::KitComponentesCompanion{
                .id = nuevoId(), .kitId = kit.id, .componenteId = id, .cantidad = cantidad});
        }
        return kit;
    });
}

std::vector<std::pair<db::Producto, qint64>> ServicioKits::componentes(const QString& kitId) {
    const auto filas =
        m_datos.kitComponentes()
            .consulta()
            .unir<ProductosTable>(db::columnasIguales(KitComponentesTable::c::componenteId, ProductosTable::c::id))
            .donde(db::igual(KitComponentesTable::c::kitId, kitId))
            .ordenar({db::asc(KitComponentesTable::c::rowid)})
            .listaUnida();
    std::vector<std::pair<db::Producto, qint64>> r;
    r.reserve(filas.size());
    for (const auto& f : filas) {
        r.emplace_back(*f.leer<ProductosTable>(), f.leer<KitComponentesTable>()->cantidad);
    }
    return r;
}

qint64 ServicioKits::costo(const QString& kitId) {
    qint64 total = 0;
    // A kit without component rows costs 0, as the loop then adds nothing.
    for (const auto& [componente, cantidad] : componentes(kitId)) {
        total = sumarImportes(total, importePorCantidad(componente.costo, cantidad));
    }
    return total;
}

qint64 ServicioKits::existencia(const QString& kitId) {
    const auto partes = componentes(kitId);
    // Without this exit the starting maximum below would survive the loop and end in the
    // out-of-range error instead of 0.
    if (partes.empty()) {
        return 0;
    }
    qint64 kits = std::numeric_limits<qint64>::max();
    // The scarcest component decides, and the integer division drops incomplete kits. With 7000 in
    // stock at 2000 per kit and 5000 at 1000 per kit, the quotients are 3 and 5, so 3 kits can be
    // made. Both operands are thousandths, so the quotient is a plain count.
    for (const auto& [componente, cantidad] : partes) {
        // A stored quantity of 0 or less (only a foreign row could hold one) allows no kit.
        kits = std::min(kits, cantidad > 0 ? m_inventario.existencia(componente.id) / cantidad : 0);
    }
    // Whole kits in thousandths; only stock far beyond the till's range could make that overflow.
    kits = std::max<qint64>(kits, 0);
    // Tested by dividing the limit, before the multiplication, because a signed overflow in C++ is
    // undefined and could not be detected afterwards.
    if (kits > std::numeric_limits<qint64>::max() / 1000) {
        throw ErrorArgumento(mensajeCantidadFueraDeRango());
    }
    // Turns the count back into the thousandths used for other quantities: 3 kits are returned as
    // 3000.
    return kits * 1000;
}

} // namespace pos
