#pragma once

// The arithmetic of a sale's lines and totals, the same for the sale screen and for the sale it stores, so that what
// the cashier is shown is what gets written. Amounts are centavos, quantities thousandths.

#include "dominio/impuesto_adicional.h"
#include "dominio/impuestos.h"

#include <QtGlobal>

#include <vector>

namespace pos {

// The two discounts of one captured line.
struct DescuentosLinea {
    qint64 manual = 0;    // typed by the cashier, on the whole line
    qint64 promocion = 0; // given by a promotion
};

// Checks the manual discount against the line's gross amount (its quantity at its price): it may be neither
// negative nor above the line. A promotion that would take the line below zero together with it is cut to what is
// left.
DescuentosLinea ajustarDescuentos(qint64 bruto, qint64 manual, qint64 promocion);

// The discount one part of a line carries: a line sold from several batches is stored as one part per batch.
struct DescuentoParte {
    qint64 cantidad = 0;
    qint64 descuento = 0;          // manual and promotion together
    qint64 descuentoPromocion = 0; // the promotion's share of `descuento`
};

// Splits a line's discounts over its parts (`cantidades`, adding up to `cantidad`): each in proportion, truncated,
// the last part taking the remainder. Each part's amount is rounded by itself, so the parts can add up to a centavo
// or so less than the line: no part is given more discount than its own amount, its excess going to the first parts
// with room. A discount the parts cannot hold at all (the line is then free) is left out, and the centavo comes off
// the promotion before the manual discount.
std::vector<DescuentoParte> repartirDescuentos(qint64 precio, qint64 cantidad, const DescuentosLinea& descuentos,
                                               const std::vector<qint64>& cantidades);

// What a product charges per unit: its price with taxes, its rates and whether the shop's extra tax applies to it.
struct PrecioProducto {
    qint64 precio = 0;
    int tasaIepsPb = 0;
    TasaIva tasaIva = TasaIva::general;
    bool llevaAdicional = false;
};

// One part of a line as charged.
struct ParteCobrada {
    DescuentoParte descuento;
    DesgloseLinea desglose; // after its discount: importe = base + ieps + iva
    qint64 adicional = 0;   // the extra tax, on the line's last part only
};

// Charges each part of a line at the product's price less its discount. The extra tax is charged once per line, on
// what its parts charge together, and stored with its last part.
std::vector<ParteCobrada> cobrarPartes(const PrecioProducto& producto, const std::vector<DescuentoParte>& partes,
                                       const ImpuestoAdicional& adicional);

// The figures of a sale, added up from its parts. Every figure must stay within the till's range, so that a shift's
// sums can hold them: a sum beyond it is refused.
struct TotalesVenta {
    qint64 subtotal = 0; // before taxes
    qint64 ieps = 0;
    qint64 iva = 0;
    qint64 descuento = 0;
    qint64 adicional = 0;
    qint64 importe = 0; // with taxes, before the extra tax

    void sumar(const ParteCobrada& parte);
    // What the customer pays: the amount and the extra tax.
    qint64 total() const;
};

} // namespace pos
