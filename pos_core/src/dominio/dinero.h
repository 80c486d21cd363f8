#pragma once

#include <QString>
#include <QtGlobal>

// Money is a count of centavos, quantities are thousandths of the product's unit, rates are basis points; all of
// them integers. Every rounding here is half away from zero.
namespace pos {

// The amount of `cantidad` thousandths at a unit price of `precio` centavos, rounded.
qint64 importePorCantidad(qint64 precio, qint64 cantidad);

// a / b rounded to the nearest integer, halves away from zero. Fails when b is 0.
qint64 dividirRedondeando(qint64 a, qint64 b);

// "$1,234.56", "-$0.05": the money text of every message, ticket, report and screen.
QString formatearPesos(qint64 centavos);

// "3", "1.5", "1.005", "-0.25": a quantity without trailing zeros.
QString formatearCantidad(qint64 milesimas);

} // namespace pos
