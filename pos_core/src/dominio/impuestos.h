#pragma once

#include "dominio/codigo.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pos {

// A product's VAT rate: its stored code and the label of the product dialogs (the business settings and the
// first-use wizard word "8 %" and "Tasa 0 %" at more length). `cero` and `exento` compute alike (no VAT) but are
// distinct stored codes.
#define POS_TASAS_IVA(X)                                                                                               \
    X(general, "16", "16 %") X(frontera, "8", "8 % (frontera)") X(cero, "0", "Tasa 0 %") X(exento, "exento", "Exento")
POS_CODIGOS(TasaIva, POS_TASAS_IVA)

// Every rate, in the order codes are looked up and offered.
inline constexpr auto tasasIva = todos<TasaIva>();

// The rate in basis points.
int tasaPb(TasaIva tasa);
// The rate whose stored code is `codigo`; fails with "Tasa de IVA desconocida: " and the code otherwise.
TasaIva tasaIvaDesdeCodigo(const QString& codigo);

// One line split into what it costs with all taxes and its parts, in centavos: importe = base + ieps + iva.
struct DesgloseLinea {
    qint64 importe = 0;
    qint64 base = 0;
    qint64 ieps = 0;
    qint64 iva = 0;

    // For diagnostics only.
    QString aTexto() const;
    bool operator==(const DesgloseLinea&) const = default;
};

// A sale line from a unit price with taxes: `cantidad` thousandths at `precio`, less `descuento` centavos. VAT
// takes what remains after base and IEPS, so the parts always add up to the amount charged.
DesgloseLinea calcularLinea(qint64 cantidad, qint64 descuento, qint64 precio, int tasaIepsPb, TasaIva tasaIva);

// An amount with taxes split into its parts: the base before IEPS and VAT, the IEPS on the base, and VAT what
// remains.
DesgloseLinea desglosarImporte(qint64 importe, int tasaIepsPb, TasaIva tasaIva);

// A purchase line from a unit cost before taxes.
DesgloseLinea calcularLineaCompra(qint64 cantidad, qint64 costo, int tasaIepsPb, TasaIva tasaIva);

// Price helpers of the price calculator. They compute in double precision, in a fixed order, and round the
// result half away from zero; nothing else in the store uses floating point.
qint64 quitarImpuestos(qint64 precio, int tasaIepsPb, TasaIva tasaIva);
qint64 agregarImpuestos(qint64 base, int tasaIepsPb, TasaIva tasaIva);
qint64 precioConMargen(qint64 costo, int margenPb, int tasaIepsPb, TasaIva tasaIva);
// The margin in basis points of a price with taxes over a cost before taxes; none when the cost is not positive.
std::optional<qint64> margenDePrecio(qint64 costo, qint64 precio, int tasaIepsPb, TasaIva tasaIva);

} // namespace pos
