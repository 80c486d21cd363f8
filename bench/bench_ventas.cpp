// Recording a 5-line, 2-payment sale through ServicioVentas against a database that already holds 100,000 sales,
// and the floor: the same rows written by hand-written prepared statements in one transaction. The till's file runs
// with a write-ahead log at synchronous FULL; the floor is also measured with the rollback journal, for reference.
#include "caja_bench.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/dispositivo.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace pos;
using namespace pos::db;

namespace {

constexpr int kVentasPrevias = 100'000;

// A till with a user, an open shift, five products in stock and 100,000 earlier sales with a line and a payment.
struct Tienda : CajaBench {
    QStringList productos;

    Tienda() {
        db->transaccion([&] {
            ServicioInventario inventario(*db);
            for (int i = 0; i < 5; ++i) {
                const QString id = nuevoId();
                db->productos().insertar(ProductosCompanion{.id = id,
                                                            .codigoBarras = QStringLiteral("75010000000%1").arg(i),
                                                            .nombre = QStringLiteral("Producto %1").arg(i),
                                                            .precio = qint64{1000 + 250 * i},
                                                            .costo = qint64{700},
                                                            .actualizadoEn = CajaBench::kAhora});
                inventario.registrar(1'000'000'000, id, TipoMovimiento::inicial);
                productos << id;
            }
            for (int n = 1; n <= kVentasPrevias; ++n) {
                const QString venta = nuevoId();
                db->ejecutar(QStringLiteral("INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, "
                                            "folio, fecha, subtotal, ieps, iva, total) VALUES (?, ?, ?, ?, 'Z', ?, ?, "
                                            "862, 0, 138, 1000)"),
                             {venta, dispositivo, turno, sesion.usuario.id, n, CajaBench::kAhora});
                db->ejecutar(QStringLiteral("INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, "
                                            "base, ieps, iva, importe) VALUES (?, ?, ?, 1000, 1000, 862, 0, 138, "
                                            "1000)"),
                             {nuevoId(), venta, productos[0]});
                db->ejecutar(QStringLiteral("INSERT INTO pagos (id, venta_id, forma, monto, recibido) VALUES (?, ?, "
                                            "'efectivo', 1000, 1000)"),
                             {nuevoId(), venta});
            }
        });
    }
};

std::vector<ItemVenta> itemsDe(const QStringList& productos) {
    std::vector<ItemVenta> items;
    for (const auto& p : productos) {
        items.push_back({.productoId = p, .cantidad = 2000});
    }
    return items;
}

void BM_RegistrarVenta(benchmark::State& state) {
    Tienda t;
    ServicioVentas ventas(*t.db);
    const auto items = itemsDe(t.productos);
    const std::vector<PagoIngresado> pagos{{QStringLiteral("tarjeta"), 5000, QStringLiteral("1234")},
                                           {QStringLiteral("efectivo"), 20000}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ventas.registrar(items, std::nullopt, pagos, std::nullopt, t.sesion));
    }
}
BENCHMARK(BM_RegistrarVenta)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same rows a sale writes, by hand: the sale, 5 lines, 2 payments, 5 movements with their balances, 13 outbox
// entries and the folio counter, with values computed beforehand.
class Piso {
public:
    Piso(const QString& ruta, bool conRegistro) {
        sqlite3_open(ruta.toUtf8().constData(), &m_db);
        // The same connection settings as the till's, in the journal mode asked for.
        sqlite3_exec(m_db, conRegistro ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous = FULL; PRAGMA cache_size = -32768; PRAGMA foreign_keys = ON", nullptr,
                     nullptr, nullptr);
        m_venta =
            preparar("INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, subtotal, "
                     "ieps, iva, descuento, adicional, total) VALUES (?, ?, ?, ?, 'A', ?, ?, 8620, 0, 1380, 0, 0, "
                     "10000)");
        m_linea =
            preparar("INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, costo, "
                     "descuento_promocion, descuento, base, ieps, iva, importe, adicional) VALUES (?, ?, ?, 2000, "
                     "1000, 700, 0, 0, 1724, 0, 276, 2000, 0)");
        m_pago = preparar("INSERT INTO pagos (id, venta_id, forma, monto, recibido, cambio) VALUES (?, ?, ?, ?, ?, ?)");
        m_movimiento =
            preparar("INSERT INTO movimientos (id, producto_id, tipo, cantidad, documento_tipo, "
                     "documento_id, dispositivo_id, fecha, revisar) VALUES (?, ?, 'venta', -2000, 'venta', ?, "
                     "?, ?, 0)");
        m_existencia = preparar("INSERT INTO existencias (id, producto_id, lote_id, cantidad, actualizado_en) VALUES "
                                "(?, ?, NULL, -2000, ?) ON CONFLICT(id) DO UPDATE SET cantidad = cantidad + "
                                "excluded.cantidad, actualizado_en = excluded.actualizado_en");
        m_bandeja = preparar("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, ?, ?, ?)");
        m_folio = preparar("INSERT INTO folios (documento, serie, ultimo) VALUES ('venta', 'A', ?) ON "
                           "CONFLICT(documento) DO UPDATE SET serie = excluded.serie, ultimo = excluded.ultimo");
    }
    ~Piso() {
        for (auto* st : {m_venta, m_linea, m_pago, m_movimiento, m_existencia, m_bandeja, m_folio}) {
            sqlite3_finalize(st);
        }
        sqlite3_close(m_db);
    }

    void vender(const Tienda& t, qint64 folio) {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QString venta = nuevoId();
        correr(m_folio, {folio});
        correr(m_venta, {venta, t.dispositivo, t.turno, t.sesion.usuario.id, folio, CajaBench::kAhora});
        encolar("ventas", venta);
        for (const auto& p : t.productos) {
            const QString linea = nuevoId();
            correr(m_linea, {linea, venta, p});
            encolar("venta_lineas", linea);
        }
        const QString tarjeta = nuevoId();
        correr(m_pago, {tarjeta, venta, "tarjeta", 5000, 5000, 0});
        encolar("pagos", tarjeta);
        const QString efectivo = nuevoId();
        correr(m_pago, {efectivo, venta, "efectivo", 5000, 20000, 15000});
        encolar("pagos", efectivo);
        for (const auto& p : t.productos) {
            const QString mov = nuevoId();
            correr(m_movimiento, {mov, p, venta, t.dispositivo, CajaBench::kAhora});
            correr(m_existencia, {idExistencia(p, std::nullopt), p, CajaBench::kAhora});
            encolar("movimientos", mov);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3_stmt* preparar(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        return st;
    }
    void correr(sqlite3_stmt* st, std::initializer_list<ValorSql> valores) {
        int i = 1;
        for (const auto& v : valores) {
            if (v.esEntero()) {
                sqlite3_bind_int64(st, i++, v.aEntero());
            } else {
                const QByteArray t = v.aTexto().toUtf8();
                sqlite3_bind_text(st, i++, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    void encolar(const char* tabla, const QString& id) { correr(m_bandeja, {nuevoId(), tabla, id, CajaBench::kAhora}); }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_venta = nullptr;
    sqlite3_stmt* m_linea = nullptr;
    sqlite3_stmt* m_pago = nullptr;
    sqlite3_stmt* m_movimiento = nullptr;
    sqlite3_stmt* m_existencia = nullptr;
    sqlite3_stmt* m_bandeja = nullptr;
    sqlite3_stmt* m_folio = nullptr;
};

void BM_PisoSentenciasPreparadas(benchmark::State& state, bool conRegistro) {
    Tienda t;
    const QString ruta = t.db->ruta();
    t.db->cerrar();
    Piso piso(ruta, conRegistro);
    qint64 folio = 0;
    for (auto _ : state) {
        piso.vender(t, ++folio);
    }
}
BENCHMARK_CAPTURE(BM_PisoSentenciasPreparadas, wal, true)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_PisoSentenciasPreparadas, diario_rollback, false)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
