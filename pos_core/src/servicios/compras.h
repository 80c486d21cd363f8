#pragma once

#include "db/tablas_catalogo.h"
#include "db/tablas_clientes.h"
#include "db/tablas_compras.h"
#include "db/tablas_ventas.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "servicios/caja.h"
#include "servicios/inventario.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// A supplier's credit days beyond which a purchase's due date leaves the calendar the clock can count (about 2,700
// years): a credit purchase refuses them, and so does a new supplier.
inline constexpr qint64 kMaximoDiasCredito = 1'000'000;

// One line of a purchase as captured: a quantity (thousandths) of a product at a unit cost before taxes, and for
// products that manage batches the supplier's batch code and its expiry ("2027-03-31").
struct LineaCompra {
    QString productoId;
    qint64 cantidad = 0;
    qint64 costo = 0;
    std::optional<QString> lote{};
    std::optional<QString> caducidad{};
};

// A purchase with what is still owed on it.
struct CompraConSaldo {
    db::Compra compra;
    qint64 saldo = 0;

    bool operator==(const CompraConSaldo&) const = default;
};

// What is owed to one supplier: the open credit purchases, earliest due first, their sum and its overdue part.
struct SaldoProveedor {
    db::Proveedor proveedor;
    qint64 total = 0;
    qint64 vencido = 0;
    std::vector<CompraConSaldo> compras;

    bool operator==(const SaldoProveedor&) const = default;
};

// A product below its minimum stock.
struct PorSurtir {
    db::Producto producto;
    qint64 existencia = 0;

    bool operator==(const PorSurtir&) const = default;
};

// Purchases from suppliers and what the shop owes them: registering a purchase enters its goods and batches into
// stock and makes each product's cost the last one paid; a cash purchase is paid at once (optionally out of the
// till), a credit one falls due after the supplier's credit days and is paid on account. Keeps no state between
// calls.
class ServicioCompras {
public:
    explicit ServicioCompras(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(reloj), m_inventario(datos, reloj), m_caja(datos, reloj) {}

    // Needs `compras`, and `movimientoCaja` as well when a cash purchase is paid out of the till. `formaPago` is
    // "contado" or "credito"; a blank `folioProveedor` stores none.
    db::Compra registrar(const Sesion& sesion, const QString& proveedorId, const std::vector<LineaCompra>& lineas,
                         const QString& formaPago, const QString& folioProveedor, bool pagoDeCaja);
    // A payment on account of a credit purchase, by transfer. Needs `compras`.
    db::PagoProveedor abonar(const Sesion& sesion, const QString& compraId, qint64 monto);
    // What is still owed on a purchase: 0 once cancelled.
    qint64 saldo(const QString& compraId);
    // Cancels a purchase and takes its goods out of stock again; costs, batches and payments stay. Needs `compras`.
    db::Compra cancelar(const Sesion& sesion, const QString& compraId, const QString& motivo);

    // The open credit purchases per supplier, the largest debt first.
    std::vector<SaldoProveedor> cuentasPorPagar();
    // Active products (not kits) whose stock is below their minimum, by name.
    std::vector<PorSurtir> porSurtir();

    // Needs `compras`. Texts are stored trimmed (blank ones as none), the RFC upper-cased; the credit days go from 0
    // to kMaximoDiasCredito, as a credit purchase takes them.
    db::Proveedor crearProveedor(const Sesion& sesion, const QString& nombre, const std::optional<QString>& contacto,
                                 const std::optional<QString>& telefono, const std::optional<QString>& rfc,
                                 qint64 diasCredito);
    // This store's active suppliers, by name: the ones this till keeps of a store it was linked to before are none of
    // them (db/de_esta_tienda.h), and a purchase from one is refused.
    std::vector<db::Proveedor> proveedores();
    // Every active supplier's name by id, other stores' too: what names a purchase already registered.
    std::map<QString, QString> nombresDeProveedores();
    // The latest 100 purchases, newest first, cancelled ones included.
    std::vector<db::Compra> recientes();

private:
    db::Compra exigirCompra(const QString& compraId);
    db::Proveedor exigirProveedor(const QString& proveedorId);
    QString loteId(const QString& productoId, const QString& codigo, const QString& caducidad, const QString& fecha);
    db::PagoProveedor pagar(const Sesion& sesion, const db::Compra& compra, qint64 monto, db::FormaPago forma,
                            Instante cuando, bool deCaja);
    qint64 pagado(const QString& compraId);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioInventario m_inventario;
    ServicioCaja m_caja;
};

} // namespace pos
