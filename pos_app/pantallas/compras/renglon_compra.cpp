/*
 * Builds and describes the lines of a purchase. nuevoRenglon computes a line's amounts through
 * desglosar and stores them in the line; detalleRenglon reads the quantity and cost, while
 * sumarRenglones adds up the stored amounts without computing them again. Code that changes the
 * quantity or cost of a line therefore has to renew its desglose too, or the totals stop matching
 * the text.
 */
#include "pantallas/compras/renglon_compra.h"

#include "dominio/dinero.h"

#include <QRegularExpression>

namespace pos::app {

DesgloseLinea desglosar(const db::Producto& producto, qint64 cantidad, qint64 costo) {
    return calcularLineaCompra(cantidad, costo, static_cast<int>(producto.tasaIepsPb),
                               tasaIvaDesdeCodigo(producto.tasaIva));
}

RenglonCompra nuevoRenglon(const db::Producto& producto, qint64 cantidad) {
    RenglonCompra r{.producto = producto, .cantidad = cantidad, .costo = producto.costo};
    try {
        r.desglose = desglosar(producto, cantidad, producto.costo);
    } catch (...) {
        // The line is still returned with its product, quantity and cost, so it can be listed.
        r.desglose = {};
    }
    return r;
}

RenglonCompra renglonPorSurtir(const PorSurtir& producto) {
    const qint64 faltan = producto.producto.stockMinimo - producto.existencia;
    // A minimum of 5000 with 3500 in stock asks for 1500, one unit and a half. Stock equal to the
    // minimum gives 0 and stock above it a negative number; both become 1000.
    return nuevoRenglon(producto.producto, faltan < 1 ? 1000 : faltan);
}

bool faltaLote(const RenglonCompra& renglon) {
    return renglon.producto.manejaLotes && !renglon.lote;
}

QString detalleRenglon(const RenglonCompra& renglon) {
    QString texto = formatearCantidad(renglon.cantidad) + QStringLiteral(" × ") + formatearPesos(renglon.costo) +
                    QStringLiteral(" sin IVA");
    if (renglon.lote) {
        texto += QStringLiteral(" · Lote ") + *renglon.lote + QStringLiteral(" (") +
                 renglon.caducidad.value_or(QString()) + QLatin1Char(')');
    } else if (faltaLote(renglon)) {
        texto += QStringLiteral(" · FALTA LOTE");
    }
    return texto;
}

DesgloseLinea sumarRenglones(const std::vector<RenglonCompra>& renglones) {
    DesgloseLinea suma;
    for (const RenglonCompra& r : renglones) {
        suma.importe += r.desglose.importe;
        suma.base += r.desglose.base;
        suma.ieps += r.desglose.ieps;
        suma.iva += r.desglose.iva;
    }
    return suma;
}

QString textoSubtotales(const DesgloseLinea& totales) {
    QString texto = QStringLiteral("Subtotal ") + formatearPesos(totales.base) + QStringLiteral(" · IVA ") +
                    formatearPesos(totales.iva);
    if (totales.ieps >= 1) {
        texto += QStringLiteral(" · IEPS ") + formatearPesos(totales.ieps);
    }
    return texto;
}

bool formaDeCaducidad(const QString& texto) {
    // Built once and kept between calls. The anchored pattern has to match the whole text, so
    // "2027-1-31" or a date with a space after it fails.
    static const QRegularExpression kForma(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    return kForma.match(texto).hasMatch();
}

} // namespace pos::app
