/*
 * Records purchases from suppliers and keeps what follows from them: stock entries, product costs,
 * payments, cancellations, payables and the list of products to restock. registrar checks and
 * prices the lines in memory first, then writes the header, lines, stock movements, costs and, for
 * a cash purchase, its payment. What is owed is not stored on the purchase: it is the total less
 * the sum of its payments, worked out again when needed. registrar and abonar both hand over to
 * pagar, which expects their checks to be done and their transaction to be open. cancelar deletes
 * nothing; it marks the purchase and adds opposite stock movements.
 */
#include "servicios/compras.h"

#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_clientes.h"
#include "db/tablas_compras.h"
#include "db/tablas_inventario.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/ids.h"
#include "dominio/impuestos.h"
#include "dominio/texto.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/catalogo.h"
#include "servicios/dispositivo.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

namespace pos {

using db::ComprasTable;

namespace {

// The upper bound for amounts that will be held in 64 bits; lineaCompra compares its wider
// intermediate values against it.
constexpr qint64 kMaxEntero = std::numeric_limits<qint64>::max();
// The largest IEPS rate the line arithmetic takes (it adds 10000 basis points in an int).
constexpr qint64 kMaxIepsPb = std::numeric_limits<int>::max() - 10000;

// Shared by sumar and lineaCompra, so an amount that is too large gives the same argument error
// whether one line or the sum of several causes it.
[[noreturn]] void importeExcesivo() {
    throw ErrorArgumento(QStringLiteral("El importe de la compra es demasiado grande"));
}

// a + b, refused when the sum does not fit.
qint64 sumar(qint64 a, qint64 b) {
    qint64 r = 0;
    // The builtin reports the overflow instead of letting it happen. Signed overflow is undefined
    // in C++, so looking at the sum afterwards would be too late.
    if (__builtin_add_overflow(a, b, &r)) {
        importeExcesivo();
    }
    return r;
}

// The breakdown of a purchase line, refused before it is computed when a step of it would not fit in 64 bits
// (the quantity times the cost, the IEPS of the base, the VAT of base and IEPS).
DesgloseLinea lineaCompra(qint64 cantidad, qint64 costo, int tasaIepsPb, TasaIva tasaIva) {
    // A quantity below 1 or a negative cost skips this size check and goes straight to
    // calcularLineaCompra.
    if (cantidad >= 1 && costo >= 0) {
        __extension__ typedef __int128 Entero128;
        const Entero128 bruto = static_cast<Entero128>(costo) * cantidad;
        // The cost is per 1000 units of quantity, and adding 500 rounds half up: a cost of 333
        // with a quantity of 1500 gives 499500, then a base of 500.
        const Entero128 base = (bruto + 500) / 1000;
        const Entero128 ieps = base * tasaIepsPb;
        // IEPS is added before VAT is worked out, so VAT is charged on both. With a base of 500
        // and an IEPS rate of 800, ieps is 400000 and rounds to 40, so conIeps is 540; at a VAT
        // rate of 1600, iva is 864000 and rounds to 86, and importe is 626.
        const Entero128 conIeps = base + (ieps + 5000) / 10000;
        const Entero128 iva = conIeps * tasaPb(tasaIva);
        const Entero128 importe = conIeps + (iva + 5000) / 10000;
        // The products are tested before their division by 1000 or 10000, because that is where
        // they are largest; the final sum is tested as well.
        for (const Entero128 v : {bruto, ieps, iva, importe}) {
            if (v > kMaxEntero || v < -kMaxEntero) {
                importeExcesivo();
            }
        }
    }
    return calcularLineaCompra(cantidad, costo, tasaIepsPb, tasaIva);
}

// Tests the form of the text, not the calendar. The fixed width and zero padding matter to loteId,
// which compares expiry dates as plain text.
bool esFecha(const QString& texto) {
    // "\z", not "$": "$" also matches before a final line feed.
    static const QRegularExpression kFecha(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    return kFecha.match(texto).hasMatch();
}

} // namespace

// Finds the purchase in whatever state it is, cancelled ones included, so callers that need a live
// purchase test estado themselves.
db::Compra ServicioCompras::exigirCompra(const QString& compraId) {
    auto compra = m_datos.compras().unicaONinguna(db::igual(ComprasTable::c::id, compraId));
    if (!compra) {
        throw ErrorArgumento(QStringLiteral("Compra inexistente"));
    }
    // Dereferencing the optional gives an lvalue, which a return statement would copy; the
    // explicit move avoids that.
    return std::move(*compra);
}

// Looks the supplier up twice so that the two refusals differ: an id that is not known at all, and
// a supplier that exists but belongs to another store. The first lookup also supplies the name
// used in the second message.
db::Proveedor ServicioCompras::exigirProveedor(const QString& proveedorId) {
    auto proveedor = m_datos.proveedores().unicaONinguna(db::igual(db::ProveedoresTable::c::id, proveedorId));
    if (!proveedor) {
        throw ErrorArgumento(QStringLiteral("Proveedor inexistente"));
    }
    // A purchase from it would reach this store, which does not have that supplier.
    using P = db::ProveedoresTable;
    if (m_datos.proveedores().contar(P::c::id, db::igual(P::c::id, proveedorId) && db::deEstaTienda(P::c::id)) == 0) {
        throw ErrorArgumento(proveedor->nombre +
                             QStringLiteral(" es proveedor de otra tienda: elige un proveedor de esta"));
    }
    return std::move(*proveedor);
}

// With no payments the sum comes back as none, which counts as 0 paid.
qint64 ServicioCompras::pagado(const QString& compraId) {
    return m_datos.pagosProveedor()
        .sumar(db::PagosProveedorTable::c::monto, db::igual(db::PagosProveedorTable::c::compraId, compraId))
        .value_or(0);
}

// Returns the id of the product's batch with that code, creating the batch when there is none. Two
// lines of one purchase with the same code share a batch, since the second line finds the row the
// first one inserted. It writes to the database, so registrar calls it inside its transaction.
QString ServicioCompras::loteId(const QString& productoId, const QString& codigo, const QString& caducidad,
                                const QString& fecha) {
    // Two tills may each have created the same code before they synced; the oldest batch is the one used.
    const auto lotes = m_datos.lotes().lista(db::igual(db::LotesTable::c::productoId, productoId) &&
                                                 db::igual(db::LotesTable::c::codigo, codigo),
                                             {db::asc(db::LotesTable::c::rowid)}, 1);
    if (lotes.empty()) {
        const QString id = nuevoId();
        m_datos.lotes().insertar(db::LotesCompanion{
            .id = id, .productoId = productoId, .codigo = codigo, .caducidad = caducidad, .actualizadoEn = fecha});
        return id;
    }
    // A batch code stands for one expiry date per product. Accepting another date would mix stock
    // that expires on different days under one batch id.
    if (lotes.front().caducidad != caducidad) {
        throw ErrorArgumento(QStringLiteral("El lote ") + codigo + QStringLiteral(" ya existe con caducidad ") +
                             lotes.front().caducidad);
    }
    return lotes.front().id;
}

// The payment form is checked before the transaction opens, since that needs no data. Inside, the
// stages depend on each other: the lines give the totals, the totals go into the header, and the
// stock movements and the payment refer to the stored purchase.
db::Compra ServicioCompras::registrar(const Sesion& sesion, const QString& proveedorId,
                                      const std::vector<LineaCompra>& lineas, const QString& formaPago,
                                      const QString& folioProveedor, bool pagoDeCaja) {
    if (lineas.empty()) {
        throw ErrorArgumento(QStringLiteral("La compra no tiene productos"));
    }
    const auto forma = db::desdeCodigo<db::FormaPagoCompra>(formaPago);
    if (!forma) {
        throw ErrorArgumento(QStringLiteral("Forma de pago desconocida: ") + formaPago);
    }
    // A credit purchase gets no payment when it is recorded, so there would be nothing to take out
    // of the till.
    if (pagoDeCaja && *forma == db::FormaPagoCompra::credito) {
        throw ErrorArgumento(QStringLiteral("Solo una compra de contado se paga con la caja"));
    }
    // One transaction spans everything from the batches to the payment, so that a refusal in a
    // late step, such as the cash withdrawal, does not leave half a purchase behind.
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::compras);
        // Paying out of the till is a cash withdrawal: its permission is checked here, before anything is written.
        if (pagoDeCaja) {
            sesion.exigir(Permiso::movimientoCaja);
        }
        const db::Proveedor proveedor = exigirProveedor(proveedorId);
        const QString dispositivo = exigirDispositivo(m_datos);
        // The clock is read once, so the purchase, its batches, costs, due date and payment all go
        // by the same instant.
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        const QString compraId = nuevoId();

        // What a stock movement needs from a line, held back until the purchase it refers to has
        // been inserted.
        struct Entrada {
            QString productoId;
            std::optional<QString> loteId;
            qint64 cantidad;
        };
        // The rows wait in memory because the header is written before them and needs totals that
        // are known only after the last line.
        std::vector<db::CompraLineasCompanion> filas;
        std::vector<Entrada> entradas;
        std::vector<std::pair<QString, qint64>> costos; // per product, in the order of its first line
        DesgloseLinea totales;
        for (const auto& linea : lineas) {
            const db::Producto producto = exigirProducto(m_datos, linea.productoId);
            // Stays none for a product that does not handle batches, even if the line brings a
            // batch code or expiry date.
            std::optional<QString> lote;
            if (producto.manejaLotes) {
                const QString codigo = linea.lote.value_or(QString()).trimmed();
                const QString caducidad = linea.caducidad.value_or(QString());
                if (codigo.isEmpty() || !esFecha(caducidad)) {
                    throw ErrorArgumento(producto.nombre +
                                         QStringLiteral(" maneja lotes: indica el lote y la caducidad"));
                }
                lote = loteId(producto.id, codigo, caducidad, fecha);
            }
            // Checked before the cast to int below: within this range the rate survives the cast,
            // and adding 10000 basis points to it still fits.
            if (producto.tasaIepsPb < 0 || producto.tasaIepsPb > kMaxIepsPb) {
                throw ErrorArgumento(producto.nombre + QStringLiteral(": tasa de IEPS inválida"));
            }
            const DesgloseLinea d = lineaCompra(linea.cantidad, linea.costo, static_cast<int>(producto.tasaIepsPb),
                                                tasaIvaDesdeCodigo(producto.tasaIva));
            // The totals add up the already rounded lines instead of rounding again from a grand
            // total, so the header matches the sum of its lines exactly. The braces fill
            // DesgloseLinea by position, so the order importe, base, ieps, iva must follow its
            // declaration.
            totales = {sumar(totales.importe, d.importe), sumar(totales.base, d.base), sumar(totales.ieps, d.ieps),
                       sumar(totales.iva, d.iva)};
            filas.push_back(db::CompraLineasCompanion{.id = nuevoId(),
                                                      .compraId = compraId,
                                                      .productoId = producto.id,
                                                      .loteId = lote,
                                                      .cantidad = linea.cantidad,
                                                      .costo = linea.costo,
                                                      .base = d.base,
                                                      .ieps = d.ieps,
                                                      .iva = d.iva,
                                                      .importe = d.importe});
            entradas.push_back({producto.id, lote, linea.cantidad});
            // Keeps one cost per product, whatever the number of lines. Lines A at 1000, B at 500
            // and A at 1200 leave A at 1200 and B at 500, in that order.
            const auto previo =
                std::find_if(costos.begin(), costos.end(), [&](const auto& c) { return c.first == producto.id; });
            if (previo == costos.end()) {
                costos.emplace_back(producto.id, linea.costo);
            } else {
                previo->second = linea.costo; // the last line's cost wins
            }
        }

        // Stays none for a cash purchase, which is paid in full below and so never falls due.
        std::optional<QString> vence;
        if (*forma == db::FormaPagoCompra::credito) {
            // crearProveedor applies the same limit, but here the stored value is tested again
            // because it is about to be multiplied into hours.
            if (proveedor.diasCredito > kMaximoDiasCredito) {
                throw ErrorArgumento(QStringLiteral("Los días de crédito del proveedor no son válidos"));
            }
            // The term is added as hours and the result cut to a date: 30 days of credit are 720
            // hours after the purchase.
            vence = fechaIso(ahora + std::chrono::hours(24 * proveedor.diasCredito));
        }
        const auto compra = insertarYEncolar(m_datos.compras(),
                                             db::ComprasCompanion{.id = compraId,
                                                                  .dispositivoId = dispositivo,
                                                                  .usuarioId = sesion.usuario.id,
                                                                  .proveedorId = proveedor.id,
                                                                  .folioProveedor = textoLimpio(folioProveedor),
                                                                  .fecha = fecha,
                                                                  .subtotal = totales.base,
                                                                  .ieps = totales.ieps,
                                                                  .iva = totales.iva,
                                                                  .total = totales.importe,
                                                                  .formaPago = db::codigo(*forma),
                                                                  .vence = vence},
                                             fecha);
        for (const auto& fila : filas) {
            insertarYEncolar(m_datos.compraLineas(), fila, fecha);
        }
        // One movement per line, not per product, so that stock of the same product received in
        // two batches stays apart. Each movement carries the purchase id as its document.
        for (const auto& e : entradas) {
            m_inventario.registrar(
                e.cantidad, e.productoId, db::TipoMovimiento::compra,
                {.loteId = e.loteId, .documentoTipo = db::DocumentoMovimiento::compra, .documentoId = compraId});
        }
        // The product takes the cost of this purchase as its current one. cancelar has no step
        // that puts the former cost back.
        for (const auto& [productoId, costo] : costos) {
            m_datos.productos().actualizar(db::ProductosCompanion{.costo = costo, .actualizadoEn = fecha},
                                           db::igual(db::ProductosTable::c::id, productoId));
        }
        // A cash purchase is paid in full at once, so it owes nothing from the start. Money that
        // does not come out of the till is recorded as a transfer.
        if (*forma == db::FormaPagoCompra::contado) {
            pagar(sesion, compra, compra.total, pagoDeCaja ? db::FormaPago::efectivo : db::FormaPago::transferencia,
                  ahora, pagoDeCaja);
        }
        return compra;
    });
}

// Writes the payment, its log entry and, when deCaja is set, the cash movement. It checks neither
// permission, state nor balance and opens no transaction: registrar and abonar do that before
// calling it.
db::PagoProveedor ServicioCompras::pagar(const Sesion& sesion, const db::Compra& compra, qint64 monto,
                                         db::FormaPago forma, Instante cuando, bool deCaja) {
    const auto proveedor = m_datos.proveedores().unica(db::igual(db::ProveedoresTable::c::id, compra.proveedorId));
    // The till comes first: if it throws, no payment row has been written. The reason names the
    // supplier and, when there is one, the supplier's folio, as in "Pago a X (F-12)".
    if (deCaja) {
        QString motivo = QStringLiteral("Pago a ") + proveedor.nombre;
        if (compra.folioProveedor) {
            motivo += QStringLiteral(" (") + *compra.folioProveedor + QLatin1Char(')');
        }
        m_caja.movimiento(sesion, monto, motivo, true);
    }
    const QString fecha = fechaHoraIso(cuando);
    auto pago = insertarYEncolar(m_datos.pagosProveedor(),
                                 db::PagosProveedorCompanion{.id = nuevoId(),
                                                             .compraId = compra.id,
                                                             .monto = monto,
                                                             .forma = db::codigo(forma),
                                                             .deCaja = deCaja,
                                                             .usuarioId = sesion.usuario.id,
                                                             .fecha = fecha},
                                 fecha);
    registrarEvento(m_datos, db::AccionBitacora::pagoProveedor, cuando, sesion.usuario.id,
                    proveedor.nombre + QStringLiteral(": ") + formatearPesos(monto) +
                        (deCaja ? QStringLiteral(" de la caja") : QString()),
                    compra.id);
    return pago;
}

// Pays part or all of what is pending on a purchase. These payments are recorded as transfers and
// do not touch the till.
db::PagoProveedor ServicioCompras::abonar(const Sesion& sesion, const QString& compraId, qint64 monto) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::compras);
        const auto compra = exigirCompra(compraId);
        if (compra.estado == db::codigo(db::EstadoCompra::cancelada)) {
            throw ErrorEstado(QStringLiteral("La compra está cancelada"));
        }
        // Read inside the transaction that also stores the payment. With a total of 10000 and 4000
        // paid, 6000 is pending: 6000 is accepted and settles the purchase, 6001 is refused. On a
        // settled purchase even 1 is too much.
        const qint64 pendiente = compra.total - pagado(compra.id);
        if (monto < 1) {
            throw ErrorArgumento(QStringLiteral("El abono debe ser mayor a cero"));
        }
        if (monto > pendiente) {
            throw ErrorArgumento(QStringLiteral("El abono supera el saldo de ") + formatearPesos(pendiente));
        }
        return pagar(sesion, compra, monto, db::FormaPago::transferencia, m_reloj(), false);
    });
}

qint64 ServicioCompras::saldo(const QString& compraId) {
    const auto compra = exigirCompra(compraId);
    // Cancelling leaves the total as it was, so without this case a cancelled credit purchase
    // would still show its full amount as owed.
    if (compra.estado == db::codigo(db::EstadoCompra::cancelada)) {
        return 0;
    }
    return compra.total - pagado(compra.id);
}

// Undoes the stock effect of a purchase while keeping its rows. The checks come before the first
// write, and the second cancellation of a purchase is refused, since it would take the stock out
// twice.
db::Compra ServicioCompras::cancelar(const Sesion& sesion, const QString& compraId, const QString& motivo) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::compras);
        const QString razon = motivo.trimmed();
        if (razon.isEmpty()) {
            throw ErrorArgumento(QStringLiteral("Indica el motivo de la cancelación"));
        }
        const auto compra = exigirCompra(compraId);
        if (compra.estado == db::codigo(db::EstadoCompra::cancelada)) {
            throw ErrorEstado(QStringLiteral("La compra ya está cancelada"));
        }
        // Its stock and supplier's debt are in the other store's books.
        exigirDeLaTiendaVinculada(m_datos, db::TablaSalida::compras, compra.id, QStringLiteral("compra"));
        // Only credit purchases are tested. A cash purchase has had its payment since registrar
        // stored it, so testing it too would make it impossible to cancel; that payment row is
        // left as it is.
        if (compra.formaPago == db::codigo(db::FormaPagoCompra::credito) && pagado(compra.id) > 0) {
            throw ErrorEstado(QStringLiteral("La compra tiene abonos: no se puede cancelar"));
        }
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        const auto porId = db::igual(ComprasTable::c::id, compra.id);
        // Only the four cancellation fields are set; the amounts, supplier and dates of the
        // purchase keep their values.
        actualizarYEncolar(m_datos.compras(),
                           db::ComprasCompanion{.estado = db::codigo(db::EstadoCompra::cancelada),
                                                .canceladaEn = fecha,
                                                .canceladaPor = sesion.usuario.id,
                                                .motivoCancelacion = razon},
                           compra.id, fecha);
        // Works from the stored lines, so what goes out is what came in, batch by batch: a line of
        // 1500 gives a movement of -1500. The document type cancelaCompra tells these adjustments
        // apart from the original entries.
        for (const auto& linea : m_datos.compraLineas().lista(db::igual(db::CompraLineasTable::c::compraId, compra.id),
                                                              {db::asc(db::CompraLineasTable::c::rowid)})) {
            m_inventario.registrar(-linea.cantidad, linea.productoId, db::TipoMovimiento::ajuste,
                                   {.loteId = linea.loteId,
                                    .documentoTipo = db::DocumentoMovimiento::cancelaCompra,
                                    .documentoId = compra.id});
        }
        registrarEvento(m_datos, db::AccionBitacora::cancelacionCompra, ahora, sesion.usuario.id,
                        formatearPesos(compra.total) + QStringLiteral(": ") + razon, compra.id);
        // Read again because compra still holds the row as it was before the update.
        return m_datos.compras().unica(porId);
    });
}

// Groups the credit purchases still owed by supplier, in one pass over the purchases in rowid
// order, and sorts only at the end. Each purchase costs one query for its payments.
std::vector<SaldoProveedor> ServicioCompras::cuentasPorPagar() {
    const QString hoy = fechaIso(m_reloj());
    const auto abiertas =
        m_datos.compras().lista(db::igual(ComprasTable::c::formaPago, db::codigo(db::FormaPagoCompra::credito)) &&
                                    db::igual(ComprasTable::c::estado, db::codigo(db::EstadoCompra::recibida)),
                                {db::asc(ComprasTable::c::rowid)});
    std::vector<SaldoProveedor> r;
    // Positions are kept rather than pointers, because adding a supplier to r can move its
    // elements in memory.
    std::map<QString, size_t> indice; // supplier id -> position in r
    for (const auto& compra : abiertas) {
        const qint64 pendiente = compra.total - pagado(compra.id);
        // Skipped before the supplier entry is created, so a supplier whose purchases are all
        // settled does not appear with a total of 0.
        if (pendiente < 1) {
            continue;
        }
        auto it = indice.find(compra.proveedorId);
        if (it == indice.end()) {
            const auto proveedor =
                m_datos.proveedores().unica(db::igual(db::ProveedoresTable::c::id, compra.proveedorId));
            it = indice.emplace(compra.proveedorId, r.size()).first;
            r.push_back({proveedor, 0, 0, {}});
        }
        // Taken after the push_back above, which could have invalidated an earlier reference; it
        // is used only within this turn of the loop.
        SaldoProveedor& s = r[it->second];
        s.total = sumar(s.total, pendiente);
        // A purchase due today is not overdue yet; one without a due date never is.
        if (compra.vence && *compra.vence < hoy) {
            s.vencido = sumar(s.vencido, pendiente);
        }
        s.compras.push_back({compra, pendiente});
    }
    for (auto& s : r) {
        // Earliest due date first. A missing date counts as empty text and sorts ahead of the
        // dated ones; equal dates keep their rowid order.
        std::stable_sort(s.compras.begin(), s.compras.end(), [](const auto& a, const auto& b) {
            return a.compra.vence.value_or(QString()) < b.compra.vence.value_or(QString());
        });
    }
    // Must stay after the loop: reordering r makes the positions in indice wrong. Suppliers with
    // equal totals stay in the order of their first open purchase.
    std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
    return r;
}

std::vector<PorSurtir> ServicioCompras::porSurtir() {
    using P = db::ProductosTable;
    std::vector<PorSurtir> r;
    // A minimum of 0 means the product is not watched for restocking. Kits are left out too.
    for (auto& producto : m_datos.productos().lista(db::igual(P::c::activo, true) && db::igual(P::c::esKit, false) &&
                                                        db::mayor(P::c::stockMinimo, 0) && db::deEstaTienda(P::c::id),
                                                    {db::asc(P::c::nombre)})) {
        const qint64 existencia = m_inventario.existencia(producto.id);
        // Stock equal to the minimum is still enough: with a minimum of 5000, 5000 is not listed
        // and 4999 is. The stock was read before this point because the product is moved into the
        // result here.
        if (existencia < producto.stockMinimo) {
            r.push_back({std::move(producto), existencia});
        }
    }
    return r;
}

// Validates and stores a supplier with a single insert. The name is tested after trimming, so one
// made only of spaces is refused.
db::Proveedor ServicioCompras::crearProveedor(const Sesion& sesion, const QString& nombre,
                                              const std::optional<QString>& contacto,
                                              const std::optional<QString>& telefono, const std::optional<QString>& rfc,
                                              qint64 diasCredito) {
    sesion.exigir(Permiso::compras);
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("El proveedor necesita nombre"));
    }
    // Zero is allowed: a credit purchase then falls due on its own day and counts as overdue from
    // the next.
    if (diasCredito < 0) {
        throw ErrorArgumento(QStringLiteral("Los días de crédito no pueden ser negativos"));
    }
    // A supplier that every credit purchase would refuse is not stored.
    if (diasCredito > kMaximoDiasCredito) {
        throw ErrorArgumento(QStringLiteral("Los días de crédito no pueden pasar de ") +
                             QString::number(kMaximoDiasCredito));
    }
    // The catalogue trigger queues the new row for upload.
    return m_datos.proveedores().insertarDevolviendo(
        db::ProveedoresCompanion{.id = nuevoId(),
                                 .nombre = limpio,
                                 .rfc = limpiarMayusculas(rfc),
                                 .telefono = textoLimpio(telefono),
                                 .contacto = textoLimpio(contacto),
                                 .diasCredito = diasCredito,
                                 .actualizadoEn = fechaHoraIso(m_reloj())});
}

// The active suppliers by name, limited to this store by the same condition that exigirProveedor
// applies when a purchase is recorded.
std::vector<db::Proveedor> ServicioCompras::proveedores() {
    return m_datos.proveedores().lista(db::igual(db::ProveedoresTable::c::activo, true) &&
                                           db::deEstaTienda(db::ProveedoresTable::c::id),
                                       {db::asc(db::ProveedoresTable::c::nombre)});
}

// Unlike proveedores, this has no store condition, so the map also holds the active suppliers kept
// from another store. Inactive ones are absent, so a lookup by id can come up empty.
std::map<QString, QString> ServicioCompras::nombresDeProveedores() {
    std::map<QString, QString> r;
    for (const auto& f : m_datos.seleccionar(QStringLiteral("SELECT id, nombre FROM proveedores WHERE activo = 1"))) {
        r.emplace(f.texto(QStringLiteral("id")), f.texto(QStringLiteral("nombre")));
    }
    return r;
}

// The 100 newest by their date text, with no condition on state, so cancelled purchases are
// included.
std::vector<db::Compra> ServicioCompras::recientes() {
    return m_datos.compras().lista({}, {db::desc(ComprasTable::c::fecha)}, 100);
}

} // namespace pos
