#pragma once

#include "dominio/impuestos.h"
#include "servicios/compras.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::app {

// One line of the purchase being captured: the product as it was read when the line was made, the quantity
// (thousandths of its unit, above 0), the unit cost before taxes (centavos), the batch and its expiry (only for a
// product that manages batches) and the line's amounts as the purchase stores them.
struct RenglonCompra {
    db::Producto producto;
    qint64 cantidad = 1000;
    qint64 costo = 0;
    std::optional<QString> lote{};
    std::optional<QString> caducidad{};
    DesgloseLinea desglose{};
};

// The breakdown the purchase stores for that quantity and cost of the product (calcularLineaCompra with the
// product's IEPS and VAT); fails as that does.
DesgloseLinea desglosar(const db::Producto& producto, qint64 cantidad, qint64 costo);

// A line for `producto` with that quantity at its last cost, without batch; its amounts are 0 when they cannot be
// computed (the registration then says why).
RenglonCompra nuevoRenglon(const db::Producto& producto, qint64 cantidad);
// The line of a product below its minimum: what is missing to reach it, or one unit when nothing is.
RenglonCompra renglonPorSurtir(const PorSurtir& producto);

// "3 × $12.50 sin IVA", then " · Lote L-7 (2027-01-31)", or " · FALTA LOTE" for a product with batches without one.
QString detalleRenglon(const RenglonCompra& renglon);
// Whether the line lacks the batch its product needs.
bool faltaLote(const RenglonCompra& renglon);

// The sums of the lines' amounts.
DesgloseLinea sumarRenglones(const std::vector<RenglonCompra>& renglones);
// "Subtotal $… · IVA $…", and " · IEPS $…" when the IEPS adds up to a centavo or more.
QString textoSubtotales(const DesgloseLinea& totales);

// Whether the text is an expiry of the form year-month-day with four, two and two digits ("2027-02-30" is).
bool formaDeCaducidad(const QString& texto);

} // namespace pos::app
