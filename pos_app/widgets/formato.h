#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace pos::app {

// The user's text of any failure: an argument or state error gives its message alone; any other error of the
// system its text form (a printing error reads "No se pudo imprimir: …"); anything else what it says of itself.
QString mensajeError(std::exception_ptr error);
QString mensajeError(const std::exception& error);

// Money as a screen prefills it: pesos with two decimals, a point and no thousands separator ("500.00").
QString textoPesos(qint64 centavos);

// Money as typed in a price, cost, amount or payment field, in centavos. Every "$", comma and white space goes
// (a comma is a thousands separator, never a decimal mark: "1,5" is 15 pesos); the rest must be ASCII digits with an
// optional "." and one or two decimals. None for anything else, and for an amount beyond 64 bits of centavos.
std::optional<qint64> pesosACentavos(const QString& texto);

// A quantity or weight in thousandths: trimmed at both ends only, then ASCII digits with an optional "." and one to
// three decimals. None for anything else (an inner space, a comma, a sign) and beyond 64 bits of thousandths.
std::optional<qint64> cantidadAMilesimas(const QString& texto);

// The quantity as the screens show it: "1.5", "2", "0.25".
QString mostrarCantidad(qint64 milesimas);

// The quantity and its unit: "1 pieza", "0 piezas", "12.5 piezas", "1.25 kg" (only the piece takes a plural).
QString cantidadConUnidad(qint64 milesimas, const QString& unidad);

// A count and what it counts, singular for one: "1 venta", "0 ventas", "3 ventas".
QString cuenta(qint64 n, const QString& uno, const QString& varios);

} // namespace pos::app
