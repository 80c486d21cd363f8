// Inserting a product through the typed table layer against a hand-written prepared INSERT of the same row.
// Both run inside one open transaction, so the figures compare statement cost, not disk syncs.
#include "db/tabla_bd.h"
#include "db/tablas.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace pos::db;

namespace {

// Measures what the typed table layer adds to an insert by writing the same generated products in
// two ways. productoDePrueba derives id, barcode and name from n, so rows within a run do not
// collide: n = 5 gives an id ending in 000000000005 and barcode 7500000000005. Both benchmarks
// build the product inside the timed loop, so that cost weighs on each alike. Each call starts on
// a new database file, which lets n begin at 0 again.
Producto productoDePrueba(qint64 n) {
    Producto p;
    p.id = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-%1").arg(n, 12, 10, QLatin1Char('0'));
    p.codigoBarras = QStringLiteral("750%1").arg(n, 10, 10, QLatin1Char('0'));
    p.nombre = QStringLiteral("Producto de prueba %1").arg(n);
    p.unidad = QStringLiteral("pieza");
    p.precio = 1250;
    p.costo = 900;
    p.tasaIva = QStringLiteral("16");
    p.categoria = QStringLiteral("Abarrotes");
    p.gananciaEn = QStringLiteral("pct");
    p.activo = true;
    p.actualizadoEn = QStringLiteral("2026-12-14T10:00:00.000Z");
    return p;
}

void BM_InsertTipado(benchmark::State& state) {
    QTemporaryDir dir;
    BaseDatos db(dir.filePath(QStringLiteral("pos.sqlite")));
    db.ejecutar(QStringLiteral("BEGIN IMMEDIATE"));
    qint64 n = 0;
    for (auto _ : state) {
        db.productos().insertar(productoDePrueba(n++));
    }
    db.ejecutar(QStringLiteral("COMMIT"));
}
BENCHMARK(BM_InsertTipado);

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because u is gone when this
// returns. Parameter positions start at 1, and the size is in bytes, not characters.
void bindTexto(sqlite3_stmt* st, int i, const QString& t) {
    const QByteArray u = t.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void BM_InsertPreparadoAMano(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
    { BaseDatos(ruta).leerConfig(QStringLiteral("x")); } // creates the schema
    sqlite3* db = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db,
                       "INSERT INTO \"productos\" (\"id\", \"codigo_barras\", \"nombre\", \"unidad\", \"precio\", "
                       "\"costo\", \"tasa_iva\", \"tasa_ieps_pb\", \"maneja_lotes\", \"stock_minimo\", \"es_kit\", "
                       "\"categoria\", \"precio_libre\", \"sin_inventario\", \"requiere_receta\", \"antibiotico\", "
                       "\"lleva_adicional\", \"ganancia_en\", \"activo\", \"actualizado_en\") VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    qint64 n = 0;
    for (auto _ : state) {
        const Producto p = productoDePrueba(n++);
        // Positions 1 to 20 follow the column list of the INSERT; a change in one needs the same
        // change in the other. codigoBarras and categoria are dereferenced unchecked because
        // productoDePrueba sets both.
        bindTexto(st, 1, p.id);
        bindTexto(st, 2, *p.codigoBarras);
        bindTexto(st, 3, p.nombre);
        bindTexto(st, 4, p.unidad);
        sqlite3_bind_int64(st, 5, p.precio);
        sqlite3_bind_int64(st, 6, p.costo);
        bindTexto(st, 7, p.tasaIva);
        sqlite3_bind_int64(st, 8, p.tasaIepsPb);
        sqlite3_bind_int64(st, 9, p.manejaLotes);
        sqlite3_bind_int64(st, 10, p.stockMinimo);
        sqlite3_bind_int64(st, 11, p.esKit);
        bindTexto(st, 12, *p.categoria);
        sqlite3_bind_int64(st, 13, p.precioLibre);
        sqlite3_bind_int64(st, 14, p.sinInventario);
        sqlite3_bind_int64(st, 15, p.requiereReceta);
        sqlite3_bind_int64(st, 16, p.antibiotico);
        sqlite3_bind_int64(st, 17, p.llevaAdicional);
        bindTexto(st, 18, p.gananciaEn);
        sqlite3_bind_int64(st, 19, p.activo);
        bindTexto(st, 20, p.actualizadoEn);
        if (sqlite3_step(st) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        // Readies the statement for the next row; old bindings survive a reset, but all 20 are
        // overwritten.
        sqlite3_reset(st);
    }
    // Must precede sqlite3_close, which refuses to close a connection with unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
BENCHMARK(BM_InsertPreparadoAMano);

} // namespace

BENCHMARK_MAIN();
