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

// A sale line worked out once, on its whole quantity: the figures the sale screen shows for it, and those its stored
// rows (one per batch it takes) add up to.
struct ImporteLinea {
    qint64 bruto = 0;             // the quantity at the unit price (importePorCantidad)
    DescuentosLinea descuentos{}; // as they apply (ajustarDescuentos)
    qint64 importe = 0;           // the gross amount less both discounts, before the extra tax

    qint64 descuento() const { return descuentos.manual + descuentos.promocion; }
};

// The line of `cantidad` thousandths at `precio`, less its discounts; refuses them as ajustarDescuentos does.
ImporteLinea calcularImporteLinea(qint64 precio, qint64 cantidad, qint64 manual, qint64 promocion);

// The extra tax of a line: on its amount, when its product carries the tax; 0 otherwise.
qint64 adicionalDeLinea(qint64 importe, bool llevaAdicional, const ImpuestoAdicional& adicional);

// One part of a line (a line sold from several batches is stored as one row per batch): its quantity and its shares
// of the line's gross amount and discounts.
struct ParteLinea {
    qint64 cantidad = 0;
    qint64 bruto = 0;
    qint64 descuento = 0;          // manual and promotion together
    qint64 descuentoPromocion = 0; // the promotion's share of `descuento`

    qint64 importe() const { return bruto - descuento; }
};

// Shares a line (`linea`, of `cantidad` thousandths at `precio`) over parts of the given quantities, which add up to
// `cantidad`, so that the parts add up to the line to the centavo.
//
// A part's gross amount is the line's amount up to the end of that part less its amount up to the end of the part
// before, each rounded as the line itself is (importePorCantidad of the quantity so far): the parts' gross amounts
// add up to the line's exactly, each is within a centavo of its own quantity at the price, and none is negative. A
// line of one part is its own gross amount.
//
// The discount is shared in proportion to the quantities, truncated, the last part taking the remainder; a share
// above its part's gross amount goes to the first parts with room, so every part keeps an amount of 0 or more. The
// promotion's share of each part's discount is worked out the same way within those shares.
std::vector<ParteLinea> repartirLinea(qint64 precio, qint64 cantidad, const ImporteLinea& linea,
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
    ParteLinea parte;
    DesgloseLinea desglose; // of the part's amount: importe = base + ieps + iva
    qint64 adicional = 0;   // the extra tax, on the line's last part only
};

// Charges each part of a line at its share: its amount split into its taxes. The extra tax is charged once per line,
// on the line's amount, and stored with its last part.
std::vector<ParteCobrada> cobrarPartes(const PrecioProducto& producto, const ImporteLinea& linea,
                                       const std::vector<ParteLinea>& partes, const ImpuestoAdicional& adicional);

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
