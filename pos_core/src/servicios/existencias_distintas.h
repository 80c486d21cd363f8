#pragma once

#include <QString>
#include <QStringList>

namespace pos {

namespace db {
class BaseDatos;
}

// Opening stock that differs between tills. Every till that links again to a store made again without a copy gives it,
// as opening stock, what the lost store held of each product according to that till. The store keeps the first
// figure it gets of each product; a till that gave another one is told so in the answer to its upload, and keeps the
// products in the setting `existencias_distintas` (their ids, separated by commas) until a physical count here sets
// each one, or the till is linked again.

// Database thread, inside the caller's transaction: the store kept another figure for these opening movements of
// this till (ids the till does not hold are left out).
void anotarExistenciasNoTomadas(db::BaseDatos& datos, const QStringList& movimientoIds);
// Database thread: the names of those products, sorted, each once (none once counted or removed).
QStringList productosConExistenciaDistinta(db::BaseDatos& datos);
// Database thread, inside the caller's transaction: a physical count of the product set its stock.
void existenciaContada(db::BaseDatos& datos, const QString& productoId);
// Database thread, inside the caller's transaction: a new link; what another store kept no longer applies.
void olvidarExistenciasDistintas(db::BaseDatos& datos);

} // namespace pos
