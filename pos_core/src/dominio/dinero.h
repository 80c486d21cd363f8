#pragma once

#include <QString>
#include <QtGlobal>

// Money is a count of centavos, quantities are thousandths of the product's unit, rates are basis points; all of
// them integers. Every rounding here is half away from zero.
namespace pos {

// The range the till keeps every amount and every quantity in, sign aside. Far above any shop's figures (a sale,
// a price, a payment or a drawer of ten thousand million pesos; ten million units of one product), and low enough
// that the store rules' products of these figures with rates and quantities, taken in 128 bits, and their sums
// over a shift stay well inside the 64 bits the database stores.
inline constexpr qint64 kMaximoImporte = 999'999'999'999; // $9,999,999,999.99
inline constexpr qint64 kMaximaCantidad = 10'000'000'000; // 10,000,000 units, in thousandths

// "El importe supera el máximo de la caja ($9,999,999,999.99)".
QString mensajeImporteFueraDeRango();
// "La cantidad supera el máximo de la caja (10,000,000 unidades)".
QString mensajeCantidadFueraDeRango();

// The figure itself when it lies within the till's range; an argument error with the sentence above otherwise.
qint64 exigirImporte(qint64 centavos);
qint64 exigirCantidad(qint64 milesimas);
// a + b and a - b of two amounts (quantities), refused like exigirImporte (exigirCantidad) when the result leaves
// the range; never overflows, whatever a and b are.
qint64 sumarImportes(qint64 a, qint64 b);
qint64 restarImportes(qint64 a, qint64 b);
qint64 sumarCantidades(qint64 a, qint64 b);
qint64 restarCantidades(qint64 a, qint64 b);

// a + b and a - b of running totals over many figures (a shift's sums), which may pass the range of one figure:
// only a result beyond 64 bits is refused, with the amount's sentence.
qint64 sumarTotales(qint64 a, qint64 b);
qint64 restarTotales(qint64 a, qint64 b);

// The amount of `cantidad` thousandths at a unit price of `precio` centavos, rounded. Refuses an amount beyond the
// till's range.
qint64 importePorCantidad(qint64 precio, qint64 cantidad);

// `tasaPb` basis points of an amount, rounded. Refuses a result beyond the till's range.
qint64 aplicarTasa(qint64 importe, qint64 tasaPb);

// The quantity of something that takes `porUnidad` thousandths per unit, for `cantidad` thousandths of units
// (the component of a kit), rounded. Refuses a quantity beyond the till's range.
qint64 cantidadPorUnidades(qint64 porUnidad, qint64 cantidad);

// total × parte / todo truncated toward zero, without overflow: the share of a total that a part of a whole takes
// (todo must not be 0; with 0 <= parte <= todo the share never exceeds the total).
qint64 parteProporcional(qint64 total, qint64 parte, qint64 todo);

// a / b rounded to the nearest integer, halves away from zero. Fails when b is 0.
qint64 dividirRedondeando(qint64 a, qint64 b);

// "$1,234.56", "-$0.05": the money text of every message, ticket, report and screen.
QString formatearPesos(qint64 centavos);

// "3", "1.5", "1.005", "-0.25": a quantity without trailing zeros.
QString formatearCantidad(qint64 milesimas);

} // namespace pos
