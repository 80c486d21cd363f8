#pragma once

#include <QString>

namespace pos::db {

class Conexion;

// Derived tables, indexes and triggers that only make reads faster (the per-day sales summary, the product name
// index, the sale lines by product). They are caches: built from the stored rows, rebuilt when missing or stale, never
// synced, never part of the schema of a version (a backup check and an upgrade neither need nor look for them), so the
// database's version does not change with them. Each one that could not be built (an SQLite without the module it
// needs) is simply absent, and its readers fall back to the stored rows.

// The caches, by the names cacheLista takes: the per-day sales summary (tables resumen_*), the product name index
// (productos_busqueda) and the index of the sale lines by product (venta_lineas_por_producto).
inline const QString kCacheResumenVentas = QStringLiteral("resumen_ventas");
inline const QString kCacheBusquedaProductos = QStringLiteral("busqueda_productos");
inline const QString kCacheLineasPorProducto = QStringLiteral("lineas_por_producto");

// The cost of a sale line `fila` in SQL as importePorCantidad computes it: unit cost times quantity over 1000,
// halves away from zero. The summary and the reports that read the lines sum the same value.
QString sqlCostoLinea(const QString& fila);

// Whether an object of the file (table, index, trigger) belongs to a cache, by its name.
bool esObjetoDeCache(const QString& nombre);

// Builds every cache that is missing, incomplete or stale. Runs when the till opens its file, after the upgrade.
void asegurarCaches(Conexion& c);

// What a downloaded page left for its end (the products it wrote, for the product name index), brought up to date;
// the download runs it in the page's transaction, before `aplicando_bajada` goes back to "0".
void terminarPaginaBajada(Conexion& c);

// Drops every cache object of the file, whatever it holds (a restored backup gets its caches from the till).
void quitarCaches(Conexion& c);

// Whether the cache of that name is built and current, so that readers may use it.
bool cacheLista(Conexion& c, const QString& nombre);

} // namespace pos::db
