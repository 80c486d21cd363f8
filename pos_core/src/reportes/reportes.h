#pragma once

#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "reportes/periodo.h"
#include "servicios/caja.h"
#include "servicios/inventario.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Sales of one cashier in a period.
struct VentasCajero {
    QString cajero; // the user's name, "?" when no user row has the id
    qint64 tickets = 0;
    qint64 total = 0;
    bool operator==(const VentasCajero&) const = default;
};

// Sales of one local calendar day.
struct VentasDia {
    QString dia; // "2024-05-17"
    qint64 tickets = 0;
    qint64 total = 0;
    bool operator==(const VentasDia&) const = default;
};

// The sales summary of a period. Only paid sales count, but in `canceladas` and `totalCanceladas`.
struct ResumenVentas {
    qint64 tickets = 0;
    qint64 total = 0;
    qint64 subtotal = 0; // before taxes
    qint64 descuento = 0;
    qint64 costo = 0; // the cost recorded on each line when it was sold
    qint64 canceladas = 0;
    qint64 totalCanceladas = 0;
    SumasPorForma porForma;              // what the payments covered, per form, in the order first met
    std::vector<VentasCajero> porCajero; // largest total first
    std::vector<VentasDia> porDia;       // every day of the period, in calendar order

    // Gross margin over the pre-tax amount in basis points; 0 without sales.
    qint64 margenPb() const;
    // The average ticket; 0 without sales.
    qint64 promedio() const;
};

// One product of the products-sold report.
struct ProductoVendido {
    db::Producto producto;
    qint64 cantidad = 0; // thousandths
    qint64 importe = 0;  // charged, taxes included
    qint64 base = 0;     // before taxes
    qint64 costo = 0;
    qint64 utilidad() const { return base - costo; }
};

// Taxes charged on the paid sales and paid on the received purchases of a period.
struct ResumenImpuestos {
    qint64 ivaVentas = 0;
    qint64 iepsVentas = 0;
    qint64 ivaCompras = 0;
    qint64 iepsCompras = 0;
    bool operator==(const ResumenImpuestos&) const = default;
};

// A closed shift with the names of who opened and who closed it ("?" for a missing user).
struct CorteReporte {
    QString abrio;
    QString cerro;
    db::Turno turno;
};

// A product's stock valued at cost and at sale price; stock below one thousandth is worth nothing.
struct ExistenciaValorizada {
    db::Producto producto;
    qint64 existencia = 0;
    qint64 valorCosto() const;
    qint64 valorVenta() const;
};

// One stock movement with the running balance after it.
struct RenglonKardex {
    db::Movimiento movimiento;
    qint64 saldo = 0;
};

// A batch in stock that expires within the asked number of days.
struct Caducidad {
    db::Producto producto;
    db::Lote lote;
    qint64 existencia = 0;
    // Calendar days from today to the expiry date, negative once expired; none when the stored date cannot be read.
    std::optional<qint64> diasRestantes;
};

// One sale line of an antibiotic, with the prescription on its sale and the product's stock right after it.
struct RenglonAntibiotico {
    db::Venta venta;
    db::Producto producto;
    std::optional<db::Lote> lote;
    qint64 cantidad = 0;
    qint64 existenciaDespues = 0;
    // The sale's local date and time, "2024-05-17 21:30": the register is read in the shop's own days.
    QString fecha() const;
};

// One audit event with the name of its user (empty for none or a missing user row).
struct EntradaBitacora {
    db::EventoBitacora evento;
    QString usuario;
};

// The read-only reports of the back office. Each needs `verReportes` and checks it before any query; reports
// write nothing and run their queries one after another. The csv* functions turn a report's result into the text
// of its export and check nothing.
class ServicioReportes {
public:
    explicit ServicioReportes(db::BaseDatos& datos, Reloj reloj = relojDelSistema);

    // The sales reports read the per-day summary kept beside the sales (a cache) when it is built and current, else
    // the sales themselves; false reads the sales always, for a check that compares the two.
    void usarResumen(bool usar) { m_usarResumen = usar; }

    ResumenVentas ventas(const Sesion& sesion, const Periodo& periodo);
    // Largest amount first; equal amounts by product name.
    std::vector<ProductoVendido> productosVendidos(const Sesion& sesion, const Periodo& periodo);
    ResumenImpuestos impuestos(const Sesion& sesion, const Periodo& periodo);
    // Newest close first.
    std::vector<CorteReporte> cortes(const Sesion& sesion, const Periodo& periodo);

    // Active products that are not kits, by name.
    std::vector<ExistenciaValorizada> inventarioValorizado(const Sesion& sesion);
    // Every movement of the product, oldest first, the balance counted from 0.
    std::vector<RenglonKardex> kardex(const Sesion& sesion, const QString& productoId);
    // Batches in stock expiring by today + `dias` calendar days (expired ones included), soonest first; batches whose
    // expiry cannot be read come first, without days left. An impossible date counts as the date a calendar makes of
    // it ("2027-02-30" is March 2).
    std::vector<Caducidad> caducidades(const Sesion& sesion, int dias);
    // Paid antibiotic sale lines of the period, in sale order.
    std::vector<RenglonAntibiotico> libroAntibioticos(const Sesion& sesion, const Periodo& periodo);

    // Audit events of the period, newest first, optionally of one action only.
    std::vector<EntradaBitacora> bitacora(const Sesion& sesion, const Periodo& periodo,
                                          const std::optional<QString>& accion = std::nullopt);

    static QString csvVentasPorDia(const ResumenVentas& resumen);
    static QString csvProductos(const std::vector<ProductoVendido>& productos);
    static QString csvInventario(const std::vector<ExistenciaValorizada>& existencias);
    static QString csvKardex(const std::vector<RenglonKardex>& renglones);
    static QString csvLibroAntibioticos(const std::vector<RenglonAntibiotico>& renglones);
    static QString csvBitacora(const std::vector<EntradaBitacora>& entradas);

private:
    QHash<QString, QString> nombresUsuarios();
    // Whether the per-day summary may answer (it is built and current).
    bool resumenUtil();
    // The sales summary with user ids in `cajero`, in the order first met.
    ResumenVentas ventasDelResumen(const Periodo& periodo);
    ResumenVentas ventasDeLasVentas(const Periodo& periodo);
    std::vector<ProductoVendido> productosVendidosDeLasLineas(const Periodo& periodo);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioInventario m_inventario;
    bool m_usarResumen = true;
};

} // namespace pos
