// Recording a 5-line, 2-payment sale through ServicioVentas against a till that already holds 100,000 sales, with
// what the till's database thread does right after each one (handing its folio to the file of the highest folios),
// and the floor: the same rows written by hand-written prepared statements in one transaction, into a copy of the same
// file without the per-day summary and its triggers. Both run on disk with a write-ahead log at synchronous FULL,
// in the same run, one after the other in turns, so that the disk's and the machine's moods weigh on both alike;
// the counters give each one's median and their ratio.
#include "db/caches.h"
#include "db/conexion.h"
#include "servicios/folios.h"
#include "servicios/ventas.h"
#include "tienda_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace pos;
using namespace pos::db;

namespace {

std::vector<ItemVenta> itemsDe(const QStringList& productos) {
    std::vector<ItemVenta> items;
    for (const auto& p : productos) {
        items.push_back({.productoId = p, .cantidad = 2000});
    }
    return items;
}

// The same rows a sale writes, by hand: the sale, 5 lines, 2 payments, 5 movements with their balances, 13 outbox
// entries and the folio counter, with values computed beforehand.
class Piso {
public:
    explicit Piso(const QString& ruta) {
        sqlite3_open(ruta.toUtf8().constData(), &m_db);
        // The same connection settings as the till's.
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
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

    void vender(const PlantillaTienda& t, qint64 folio) {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QString venta = nuevoId();
        correr(m_folio, {folio});
        correr(m_venta, {venta, t.caja.dispositivo, t.caja.turno, t.caja.sesion.usuario.id, folio, CajaBench::kAhora});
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
            correr(m_movimiento, {mov, p, venta, t.caja.dispositivo, CajaBench::kAhora});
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

// The processor time of this thread so far, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_VentaContraPiso(benchmark::State& state) {
    TiendaBench caja;
    const auto& t = caja.plantilla;
    ServicioVentas ventas(*caja.db);
    MarcasFolios marcas(caja.dir.filePath(QStringLiteral("secretos/folios.json")));
    const auto items = itemsDe(t.productos);
    const std::vector<PagoIngresado> pagos{{QStringLiteral("tarjeta"), 5000, QStringLiteral("1234")},
                                           {QStringLiteral("efectivo"), 20000}};
    TiendaBench copia;
    const QString rutaPiso = copia.ruta();
    quitarCaches(copia.db->conexion());
    copia.db->cerrar();
    Piso piso(rutaPiso);

    std::vector<double> venta;
    std::vector<double> suelo;
    double cpuVenta = 0;
    double cpuPiso = 0;
    qint64 folio = 0;
    QElapsedTimer reloj;
    const auto vender = [&] {
        const double cpu = cpuMs();
        reloj.start();
        benchmark::DoNotOptimize(ventas.registrar(items, std::nullopt, pagos, std::nullopt, t.caja.sesion));
        marcas.anotar(*caja.db);
        venta.push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
        cpuVenta += cpuMs() - cpu;
    };
    const auto escribirPiso = [&] {
        const double cpu = cpuMs();
        reloj.start();
        piso.vender(t, ++folio);
        suelo.push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
        cpuPiso += cpuMs() - cpu;
    };
    for (auto _ : state) {
        if (folio % 2 == 0) {
            vender();
            escribirPiso();
        } else {
            escribirPiso();
            vender();
        }
        state.SetIterationTime(venta.back() / 1e3);
    }
    state.counters["venta_mediana_ms"] = mediana(venta);
    state.counters["piso_mediana_ms"] = mediana(suelo);
    state.counters["razon"] = mediana(venta) / mediana(suelo);
    // What each one spent on the processor: the rest of its time it waited for the disk.
    state.counters["venta_cpu_ms"] = cpuVenta / static_cast<double>(std::max<size_t>(1, venta.size()));
    state.counters["piso_cpu_ms"] = cpuPiso / static_cast<double>(std::max<size_t>(1, suelo.size()));
}
BENCHMARK(BM_VentaContraPiso)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
