// The sales report of a whole year over 200,000 sales of 5 lines each (one in 50 cancelled, one in 4 paid with two
// forms), generated here into a temporary till; and the products sold over the same year. Each over a shop of 50
// products and over one of 5,000 (about 2,700 of them sold each day).
#include "db/caches.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "reportes/reportes.h"
#include "servicios/dispositivo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace pos;
using namespace pos::db;

namespace {

constexpr int kVentas = 200'000;
constexpr int kLineas = 5;
constexpr int kCajeros = 3;

// A 36-character id of the kind and number given, so that generated rows need no random source.
QByteArray idSintetico(int tipo, qint64 n) {
    char texto[40];
    std::snprintf(texto, sizeof texto, "%08x-0000-7000-8000-%012llx", tipo, static_cast<unsigned long long>(n));
    return QByteArray(texto, 36);
}

class Lote {
public:
    Lote(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Lote() { sqlite3_finalize(m_st); }
    Lote& texto(int i, const QByteArray& v) {
        sqlite3_bind_text(m_st, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Lote& entero(int i, qint64 v) {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    void correr() {
        if (sqlite3_step(m_st) != SQLITE_DONE) {
            std::fprintf(stderr, "fallo al generar: %s\n", sqlite3_errmsg(sqlite3_db_handle(m_st)));
            std::abort();
        }
        sqlite3_reset(m_st);
    }

private:
    sqlite3_stmt* m_st = nullptr;
};

struct Anio {
    QTemporaryDir dir;
    std::unique_ptr<BaseDatos> db;
    Sesion sesion;
    Periodo periodo = Periodo::dias(QDate(2025, 1, 1), QDate(2025, 12, 31));

    explicit Anio(int productos) {
        const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
        db = std::make_unique<BaseDatos>(ruta);
        const QByteArray dispositivo = inicializarDispositivo(*db).toUtf8();
        const QByteArray ahora("2025-01-01T06:00:00.000Z");
        // The rows go in without the caches' triggers; the till builds the caches from them in one pass when it
        // opens the file again.
        quitarCaches(db->conexion());

        sqlite3* c = nullptr;
        sqlite3_open(ruta.toUtf8().constData(), &c);
        sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
        {
            Lote usuario(c, "INSERT INTO usuarios (id, nombre, pin_hash, rol, actualizado_en) VALUES (?, ?, 'x', "
                            "'dueno', ?)");
            for (int u = 0; u < kCajeros; ++u) {
                usuario.texto(1, idSintetico(1, u)).texto(2, QByteArray("Cajero ") + QByteArray::number(u));
                usuario.texto(3, ahora).correr();
            }
            Lote turno(c, "INSERT INTO turnos (id, dispositivo_id, usuario_id, abierto_en, fondo_inicial) VALUES (?, "
                          "?, ?, ?, 0)");
            turno.texto(1, idSintetico(2, 0)).texto(2, dispositivo).texto(3, idSintetico(1, 0)).texto(4, ahora);
            turno.correr();
            Lote producto(c,
                          "INSERT INTO productos (id, nombre, precio, costo, actualizado_en) VALUES (?, ?, ?, ?, ?)");
            for (int p = 0; p < productos; ++p) {
                producto.texto(1, idSintetico(3, p)).texto(2, QByteArray("Producto ") + QByteArray::number(p));
                producto.entero(3, 1160 + 100 * p).entero(4, 700 + 50 * p).texto(5, ahora).correr();
            }

            Lote venta(c, "INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, "
                          "subtotal, ieps, iva, total, estado) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, 0, ?, ?, ?)");
            Lote linea(c, "INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, costo, base, ieps, "
                          "iva, importe) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
            Lote pago(c, "INSERT INTO pagos (id, venta_id, forma, monto, recibido) VALUES (?, ?, ?, ?, ?)");
            const Instante inicio = *leerFechaHoraIso(QString::fromLatin1(ahora));
            const auto paso = std::chrono::microseconds(qint64{365} * 86'400'000'000 / kVentas);
            qint64 idLinea = 0;
            qint64 idPago = 0;
            for (int n = 0; n < kVentas; ++n) {
                const QByteArray id = idSintetico(4, n);
                const Instante cuando = inicio + paso * n + std::chrono::microseconds((n * 7919) % 1'000'000);
                qint64 total = 0;
                qint64 base = 0;
                for (int l = 0; l < kLineas; ++l) {
                    const int p = (n * 7 + l * 11) % productos;
                    const qint64 precio = 1160 + 100 * p;
                    const qint64 cantidad = 1000 * (1 + (n + l) % 3);
                    const qint64 importe = precio * cantidad / 1000;
                    const qint64 b = importe * 100 / 116;
                    linea.texto(1, idSintetico(5, idLinea++)).texto(2, id).texto(3, idSintetico(3, p));
                    linea.entero(4, cantidad).entero(5, precio).entero(6, 700 + 50 * p).entero(7, b);
                    linea.entero(8, importe - b).entero(9, importe).correr();
                    total += importe;
                    base += b;
                }
                venta.texto(1, id).texto(2, dispositivo).texto(3, idSintetico(2, 0));
                venta.texto(4, idSintetico(1, n % kCajeros)).entero(5, n + 1);
                venta.texto(6, fechaHoraIso(cuando).toLatin1()).entero(7, base).entero(8, total - base);
                venta.entero(9, total).texto(10, n % 50 == 49 ? QByteArray("cancelada") : QByteArray("pagada"));
                venta.correr();
                const qint64 tarjeta = n % 4 == 0 ? total / 2 : 0;
                if (tarjeta > 0) {
                    pago.texto(1, idSintetico(6, idPago++)).texto(2, id).texto(3, "tarjeta");
                    pago.entero(4, tarjeta).entero(5, tarjeta).correr();
                }
                pago.texto(1, idSintetico(6, idPago++)).texto(2, id).texto(3, "efectivo");
                pago.entero(4, total - tarjeta).entero(5, total - tarjeta).correr();
            }
        }
        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(c);
        db = std::make_unique<BaseDatos>(ruta);
        if (!cacheLista(db->conexion(), kCacheResumenVentas)) {
            std::fprintf(stderr, "el año quedó sin su resumen por día\n");
            std::abort();
        }
        sesion = Sesion{db->usuarios().unica(igual(UsuariosTable::c::id, QString::fromLatin1(idSintetico(1, 0)))),
                        Rol::dueno};
    }
};

Anio& anio(int productos) {
    if (productos == 50) {
        static Anio a(50);
        return a;
    }
    static Anio b(5000);
    return b;
}

void BM_VentasPorDiaDeUnAnio(benchmark::State& state) {
    auto& a = anio(static_cast<int>(state.range(0)));
    ServicioReportes reportes(*a.db);
    for (auto _ : state) {
        const auto resumen = reportes.ventas(a.sesion, a.periodo);
        benchmark::DoNotOptimize(ServicioReportes::csvVentasPorDia(resumen));
        if (resumen.tickets != kVentas - kVentas / 50) {
            state.SkipWithError("el reporte no contó todas las ventas");
        }
    }
}
BENCHMARK(BM_VentasPorDiaDeUnAnio)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ProductosVendidosDeUnAnio(benchmark::State& state) {
    auto& a = anio(static_cast<int>(state.range(0)));
    ServicioReportes reportes(*a.db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ServicioReportes::csvProductos(reportes.productosVendidos(a.sesion, a.periodo)));
    }
}
BENCHMARK(BM_ProductosVendidosDeUnAnio)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
