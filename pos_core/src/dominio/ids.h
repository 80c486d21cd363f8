#pragma once

#include <QString>

#include <optional>

namespace pos {

// The id of every row a service inserts: a UUID version 7, whose first 48 bits are the Unix time in
// milliseconds, so ids sort by creation time across milliseconds. Lower-case 8-4-4-4-12 text.
QString nuevoId();

// The id of the stock row of a product and batch (none for the batch-less row). Every till and the store server
// derive the same id for the same pair, so stock rows meet on sync without a look-up.
QString idExistencia(const QString& productoId, const std::optional<QString>& loteId);
// The id of the opening stock movement that brings a stock row (`existenciaId`) of the lost store `perdida` to the
// store `nueva` made in its place: every till derives the same one, so the store counts that stock once.
QString idExistenciaTraida(const QString& perdida, const QString& nueva, const QString& existenciaId);

} // namespace pos
