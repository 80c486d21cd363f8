/*
 * Reads the recent purchases with their supplier and balance, and words the texts that list rows
 * show. leerCompras does the reading; the other functions only format values already read, so they
 * need no database. Optional values are either left out or replaced by a fixed text or nothing.
 */
#include "pantallas/compras/filas_compras.h"

#include "dominio/dinero.h"
#include "dominio/fechas.h"
#include "widgets/formato.h"

#include <QStringList>

#include <map>

namespace pos::app {

// The suppliers' names are read once into a map and looked up for each purchase, while the balance
// is asked for purchase by purchase.
std::vector<CompraEnLista> leerCompras(ServicioCompras& compras) {
    const std::map<QString, QString> nombres = compras.nombresDeProveedores();
    std::vector<CompraEnLista> filas;
    for (db::Compra& compra : compras.recientes()) {
        // The balance and the name are looked up before the purchase is moved into the row, since
        // both need its ids.
        const qint64 saldo = compras.saldo(compra.id);
        const auto nombre = nombres.find(compra.proveedorId);
        QString proveedor = nombre != nombres.end() ? nombre->second : QString();
        filas.push_back({std::move(compra), std::move(proveedor), saldo});
    }
    return filas;
}

QString sufijoCompra(const db::Compra& compra) {
    return QStringLiteral(" · ") + formatearPesos(compra.total);
}

QString detalleCompra(const CompraEnLista& fila) {
    const db::Compra& c = fila.compra;
    QStringList partes;
    // Stored in UTC; shown in the till's local time.
    const auto instante = leerFechaHoraIso(c.fecha);
    // A date that cannot be parsed is shown just as stored.
    partes << (instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : c.fecha);
    if (c.folioProveedor) {
        partes << QStringLiteral("Folio ") + *c.folioProveedor;
    }
    // The order of the cases matters. Cancelled goes first, so a cancelled credit purchase is not
    // shown as paid or owed; then anything not on credit is "Contado", whatever its balance. Only
    // credit purchases reach the balance: 0 gives "Pagada", 120000 gives "Saldo $1,200.00, vence
    // …".
    if (c.estado == db::codigo(db::EstadoCompra::cancelada)) {
        partes << QStringLiteral("CANCELADA: ") + c.motivoCancelacion.value_or(QString());
    } else if (c.formaPago != db::codigo(db::FormaPagoCompra::credito)) {
        partes << QStringLiteral("Contado");
    } else if (fila.saldo < 1) {
        partes << QStringLiteral("Pagada");
    } else {
        partes << QStringLiteral("Saldo ") + formatearPesos(fila.saldo) + QStringLiteral(", vence ") +
                      c.vence.value_or(QString());
    }
    return partes.join(QStringLiteral(" · "));
}

QString detalleProveedor(const db::Proveedor& proveedor) {
    QStringList partes;
    if (proveedor.rfc) {
        partes << QStringLiteral("RFC ") + *proveedor.rfc;
    }
    if (proveedor.telefono) {
        partes << QStringLiteral("Tel. ") + *proveedor.telefono;
    }
    if (proveedor.contacto) {
        partes << *proveedor.contacto;
    }
    // 0 days reads "Contado"; 1 takes the singular form and 15 the plural.
    partes << (proveedor.diasCredito < 1 ? QStringLiteral("Contado")
                                         : cuenta(proveedor.diasCredito, QStringLiteral("día de crédito"),
                                                  QStringLiteral("días de crédito")));
    return partes.join(QStringLiteral(" · "));
}

// PantallaCompras::filasPorPagar words its purchase rows the same way with its own strings, so a
// change here does not reach them.
QString tituloPorPagar(const CompraConSaldo& compra) {
    return compra.compra.folioProveedor.value_or(QStringLiteral("Sin folio")) + QStringLiteral(" · saldo ") +
           formatearPesos(compra.saldo);
}

QString detallePorSurtir(const PorSurtir& producto) {
    return QStringLiteral("Hay ") + formatearCantidad(producto.existencia) + QStringLiteral(", mínimo ") +
           formatearCantidad(producto.producto.stockMinimo);
}

} // namespace pos::app
