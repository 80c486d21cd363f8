// The sales report of a whole year over 200,000 sales of 5 lines each (one in 50 cancelled, one in 4 paid with two
// forms), generated here into a temporary till; and the products sold over the same year. Each over a shop of 50
// products and over one of 5,000 (about 2,700 of them sold each day).
//
// Then every tab of the reports screen, and the kardex it opens, over the year of a pharmacy: 5,000 products (one in
// 100 an antibiotic, one in 20 managed by batches, 1,000 batches), 100,000 sales of 5 lines each with their stock
// movements, two closed shifts a day, 12,000 audit events and 300 purchases. Each report runs as one job of the
// database thread, so its time is how long a sale waits behind it.
#include "db/caches.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/fechas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "reportes/reportes.h"
#include "servicios/dispositivo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace pos;
using namespace pos::db;

namespace {

// Sale numbers are plain ints multiplied by 7919 further down. The last one here gives 199,999 *
// 7919 = 1,583,792,081, which fits in 32 bits. The product overflows from sale number 271,182 on,
// so a larger year needs that arithmetic widened first.
constexpr int kVentas = 200'000;
constexpr int kLineas = 5;
// Must stay at 2 or more: the pharmacy's shifts are opened and closed by cashiers 0 and 1, while
// sales and audit events go round the whole range with n % kCajeros.
constexpr int kCajeros = 3;

// A 36-character id of the kind and number given, so that generated rows need no random source.
QByteArray idSintetico(int tipo, qint64 n) {
    // `tipo` keeps the tables apart (1 users, 2 shifts, 3 products, 4 sales, 5 lines, 6 payments,
    // 7 movements, 8 batches, 10 events, 12 purchases) and both parts print in hexadecimal:
    // idSintetico(3, 17) is 00000003-0000-7000-8000-000000000011. The same pair gives the same id
    // again, which is how rows refer to each other without any lookup. The length of exactly 36
    // holds while n fits in twelve hexadecimal digits.
    char texto[64];
    std::snprintf(texto, sizeof texto, "%08x-0000-7000-8000-%012llx", tipo, static_cast<unsigned long long>(n));
    return QByteArray(texto, 36);
}

// One INSERT, prepared once and run for many rows: bind the parameters by their 1-based position,
// then call correr. Here the word has nothing to do with the batches of a product, which live in
// the table lotes. The object owns its statement and has to be gone before its connection is
// closed, because sqlite3_close refuses while a statement is still open. That is why the
// constructors below keep these objects in an inner block.
class Lote {
public:
    Lote(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Lote() { sqlite3_finalize(m_st); }
    Lote& texto(int i, const char* v) { return texto(i, QByteArray(v)); }
    Lote& texto(int i, const QByteArray& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy at once. The callers pass temporaries
        // that die at the end of the expression, before or just after the row is run, so a bound
        // pointer could not be kept.
        sqlite3_bind_text(m_st, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Lote& entero(int i, qint64 v) {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    // Runs the row and makes the statement ready for the next. A reset keeps the bound values, so
    // a parameter that is not bound again repeats the previous row's value; a column that may be
    // null therefore needs an explicit null on the rows without a value. Any failure ends the
    // program, since a partly filled year would give times that mean nothing.
    void correr() {
        if (sqlite3_step(m_st) != SQLITE_DONE) {
            std::fprintf(stderr, "fallo al generar: %s\n", sqlite3_errmsg(sqlite3_db_handle(m_st)));
            std::abort();
        }
        sqlite3_reset(m_st);
    }
    // Lets callers bind a null, which the chained methods do not offer.
    sqlite3_stmt* st() const { return m_st; }

private:
    sqlite3_stmt* m_st = nullptr;
};

// Opens a new till file of the year for bulk rows: without the caches' triggers (the till builds the caches from
// the rows in one pass when it opens the file again), its cashiers in, and a transaction begun on a connection of
// its own, which the caller commits and closes.
sqlite3* abrirParaGenerar(const QString& ruta, std::unique_ptr<BaseDatos>& db, QByteArray& dispositivo) {
    // This connection creates the file, registers the device and drops the caches, and it stays
    // open in `db` while the rows go in through the second one. What is written there becomes
    // visible here only after the caller's COMMIT.
    db = std::make_unique<BaseDatos>(ruta);
    dispositivo = inicializarDispositivo(*db).toUtf8();
    quitarCaches(db->conexion());
    sqlite3* c = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &c);
    // One transaction around the whole year: otherwise each INSERT would be a commit of its own,
    // with its own wait for the disk.
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    Lote usuario(c, "INSERT INTO usuarios (id, nombre, pin_hash, rol, actualizado_en) VALUES (?, ?, 'x', 'dueno', ?)");
    for (int u = 0; u < kCajeros; ++u) {
        usuario.texto(1, idSintetico(1, u)).texto(2, QByteArray("Cajero ") + QByteArray::number(u));
        usuario.texto(3, "2025-01-01T06:00:00.000Z").correr();
    }
    return c;
}

// A till with a year of sales and nothing else that the two reports don't need: a single shift
// that stays open, no batches and no stock movements. Everything is computed from the row numbers,
// so two runs time the same data.
struct Anio {
    // Declared before `db` so that it is destroyed after it: the connection closes first and only
    // then is the folder deleted.
    QTemporaryDir dir;
    std::unique_ptr<BaseDatos> db;
    Sesion sesion;
    Periodo periodo = Periodo::dias(QDate(2025, 1, 1), QDate(2025, 12, 31));

    explicit Anio(int productos) {
        const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
        QByteArray dispositivo;
        sqlite3* c = abrirParaGenerar(ruta, db, dispositivo);
        const QByteArray ahora("2025-01-01T06:00:00.000Z");
        {
            Lote turno(c, "INSERT INTO turnos (id, dispositivo_id, usuario_id, abierto_en, fondo_inicial) VALUES (?, "
                          "?, ?, ?, 0)");
            turno.texto(1, idSintetico(2, 0)).texto(2, dispositivo).texto(3, idSintetico(1, 0)).texto(4, ahora);
            turno.correr();
            Lote producto(c,
                          "INSERT INTO productos (id, nombre, precio, costo, actualizado_en) VALUES (?, ?, ?, ?, ?)");
            for (int p = 0; p < productos; ++p) {
                producto.texto(1, idSintetico(3, p)).texto(2, QByteArray("Producto ") + QByteArray::number(p));
                // The price grows with the product number and the cost follows at a fixed step:
                // product 0 costs 700 and sells at 1160, product 11 costs 1250 and sells at 2260.
                // The lines below work out the same figures again from p, so the formulas must
                // change together.
                producto.entero(3, 1160 + 100 * p).entero(4, 700 + 50 * p).texto(5, ahora).correr();
            }

            Lote venta(c, "INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, "
                          "subtotal, ieps, iva, total, estado) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, 0, ?, ?, ?)");
            Lote linea(c, "INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, costo, base, ieps, "
                          "iva, importe) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
            Lote pago(c, "INSERT INTO pagos (id, venta_id, forma, monto, recibido) VALUES (?, ?, ?, ?, ?)");
            // 06:00 UTC is midnight at UTC-6, so there the 365 days that start here run from the
            // first instant of 2025 to the first of 2026, the same dates as `periodo`.
            const Instante inicio = *leerFechaHoraIso(QString::fromLatin1(ahora));
            // The gap between sales: 31,536,000 seconds over 200,000 sales is 157.68 seconds.
            const auto paso = std::chrono::microseconds(qint64{365} * 86'400'000'000 / kVentas);
            qint64 idLinea = 0;
            qint64 idPago = 0;
            for (int n = 0; n < kVentas; ++n) {
                const QByteArray id = idSintetico(4, n);
                // The last term adds a scattered fraction of a second, so times don't fall on a
                // regular grid. It stays below one second, far less than the gap, so sales remain
                // in date order and the last one stays inside the 365 days.
                const Instante cuando = inicio + paso * n + std::chrono::microseconds((n * 7919) % 1'000'000);
                qint64 total = 0;
                qint64 base = 0;
                for (int l = 0; l < kLineas; ++l) {
                    // 7 shares no factor with 50 or 5,000, so each line position goes through the
                    // whole catalogue before it repeats. The offsets 0, 11, 22, 33 and 44 keep the
                    // five products of one sale different even in the shop of 50.
                    const int p = (n * 7 + l * 11) % productos;
                    const qint64 precio = 1160 + 100 * p;
                    // Quantities are in thousandths of a unit: 1000, 2000 or 3000 is one, two or
                    // three units, hence the division by 1000 in the amount.
                    const qint64 cantidad = 1000 * (1 + (n + l) % 3);
                    const qint64 importe = precio * cantidad / 1000;
                    // The price includes a 16% tax. The base is rounded down and the tax takes
                    // what is left, so the two add up to the amount exactly: two units at 2260 are
                    // 4520, with a base of 3896 and a tax of 624.
                    const qint64 b = importe * 100 / 116;
                    linea.texto(1, idSintetico(5, idLinea++)).texto(2, id).texto(3, idSintetico(3, p));
                    linea.entero(4, cantidad).entero(5, precio).entero(6, 700 + 50 * p).entero(7, b);
                    linea.entero(8, importe - b).entero(9, importe).correr();
                    total += importe;
                    base += b;
                }
                // The sale is written after its lines because it needs their sums. The lines can
                // name a sale that is not there yet: foreign keys are off by default in SQLite and
                // this connection never turns them on.
                venta.texto(1, id).texto(2, dispositivo).texto(3, idSintetico(2, 0));
                venta.texto(4, idSintetico(1, n % kCajeros)).entero(5, n + 1);
                venta.texto(6, fechaHoraIso(cuando).toLatin1()).entero(7, base).entero(8, total - base);
                // Sales 49, 99, 149 and so on are cancelled, 4,000 in the year. These numbers are
                // odd, so none of them is among the sales paid with two forms, which are multiples
                // of 4.
                venta.entero(9, total).texto(10, n % 50 == 49 ? QByteArray("cancelada") : QByteArray("pagada"));
                venta.correr();
                // Half by card and the rest in cash, the rest taken by subtraction so that the
                // payments always add up to the total. Sale 0 adds up to 31,340 and is split into
                // 15,670 and 15,670.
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
        // Opening the file again builds the caches dropped earlier. The new connection is made
        // before the assignment releases the old one, so for a moment both are open.
        db = std::make_unique<BaseDatos>(ruta);
        // Without the summary by day the benchmark would time the report in a state it is not
        // meant to measure, so the program stops here.
        if (!cacheLista(db->conexion(), kCacheResumenVentas)) {
            std::fprintf(stderr, "el año quedó sin su resumen por día\n");
            std::abort();
        }
        sesion = Sesion{db->usuarios().unica(igual(UsuariosTable::c::id, QString::fromLatin1(idSintetico(1, 0)))),
                        Rol::dueno};
    }
};

// Each shop is generated the first time it is asked for and kept until the program ends, so the
// repeated calls the library makes to settle its iteration count don't generate it again. Any size
// other than 50 gets the shop of 5,000.
Anio& anio(int productos) {
    if (productos == 50) {
        static Anio a(50);
        return a;
    }
    static Anio b(5000);
    return b;
}

// The shop is fetched before the loop, which keeps its generation out of the measured time. What
// is timed is the report together with its CSV text.
void BM_VentasPorDiaDeUnAnio(benchmark::State& state) {
    auto& a = anio(static_cast<int>(state.range(0)));
    ServicioReportes reportes(*a.db);
    for (auto _ : state) {
        const auto resumen = reportes.ventas(a.sesion, a.periodo);
        benchmark::DoNotOptimize(ServicioReportes::csvVentasPorDia(resumen));
        // Cancelled sales are not tickets: 200,000 less 4,000 leaves 196,000. A quick report that
        // lost rows is marked as an error instead of passing as a good time.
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

// ---- The pharmacy's year ----

constexpr int kFarmaciaProductos = 5'000;
constexpr int kFarmaciaVentas = 100'000;
// Follows from the rules below and has to change with them: 5,000 products with one in 20 managing
// batches makes 250, at four batches each. The constructor compares it with the rows in the file.
constexpr int kFarmaciaLotes = 1'000;
constexpr int kFarmaciaEventos = 12'000;
constexpr int kFarmaciaCompras = 300;

// Multiples of 100 are also multiples of 20, so the 50 antibiotics all manage batches, and their
// lines and movements carry one.
bool esAntibiotico(int p) {
    return p % 100 == 0;
}
bool manejaLotes(int p) {
    return p % 20 == 0;
}
// The batches of a product that manages them: four each, numbered from the product.
int loteDe(int p, int n) {
    // Product 40 has batches 8 to 11, and loteDe(40, 5) is 2 * 4 + 1 = 9. Ask only for products
    // that manage batches: 47 would get the numbers of product 40.
    return (p / 20) * 4 + n % 4;
}

// The pharmacy's year, shared by the benchmarks of the tabs. Goods move through one lambda that
// both writes the movement and keeps the running balance, and the stock rows are written from
// those balances once the sales are done, so ledger and stock agree. While generating, it also
// notes what the benchmarks need later: the product for the kardex and the number of antibiotic
// lines to expect.
struct Farmacia {
    QTemporaryDir dir;
    std::unique_ptr<BaseDatos> db;
    Sesion sesion;
    Periodo periodo = Periodo::dias(QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The reports' today: the first day after the year.
    Reloj reloj = [] { return instanteDe(QDate(2026, 1, 1).startOfDay(Qt::LocalTime).addSecs(10 * 3600)); };
    // The product sold most often, for the kardex.
    QString masVendido;
    size_t antibioticos = 0; // paid antibiotic lines of the year

    Farmacia() {
        const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
        QByteArray dispositivo;
        sqlite3* c = abrirParaGenerar(ruta, db, dispositivo);
        const QByteArray ahora("2025-01-01T06:00:00.000Z");
        {
            Lote producto(c, "INSERT INTO productos (id, codigo_barras, nombre, precio, costo, maneja_lotes, "
                             "antibiotico, requiere_receta, registro_sanitario, actualizado_en) VALUES (?, ?, ?, ?, "
                             "?, ?, ?, ?, ?, ?)");
            Lote existencia(c, "INSERT INTO existencias (id, producto_id, lote_id, cantidad, actualizado_en) VALUES "
                               "(?, ?, ?, ?, ?)");
            Lote movimiento(c, "INSERT INTO movimientos (id, producto_id, lote_id, tipo, cantidad, documento_tipo, "
                               "documento_id, dispositivo_id, fecha) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            Lote lote(c,
                      "INSERT INTO lotes (id, producto_id, codigo, caducidad, actualizado_en) VALUES (?, ?, ?, ?, ?)");
            qint64 idMovimiento = 0;
            std::map<std::pair<int, int>, qint64> saldos; // (product, batch or -1) -> stock
            // Writes one movement and adds its signed quantity to the balance of that product and
            // batch; stock changes must come through here or the stock rows would no longer match.
            // An empty `documento` leaves both document columns null and ignores `documentoTipo`,
            // as with the opening stock.
            const auto mover = [&](int p, std::optional<int> l, const char* tipo, qint64 cantidad,
                                   const char* documentoTipo, const QByteArray& documento, const QByteArray& fecha) {
                movimiento.texto(1, idSintetico(7, idMovimiento++)).texto(2, idSintetico(3, p));
                if (l) {
                    movimiento.texto(3, idSintetico(8, *l));
                } else {
                    // Bound on purpose: after a movement with a batch, the old batch id would
                    // otherwise still be in place for this row.
                    sqlite3_bind_null(movimiento.st(), 3);
                }
                movimiento.texto(4, tipo).entero(5, cantidad);
                if (documento.isEmpty()) {
                    sqlite3_bind_null(movimiento.st(), 6);
                    sqlite3_bind_null(movimiento.st(), 7);
                } else {
                    movimiento.texto(6, documentoTipo).texto(7, documento);
                }
                movimiento.texto(8, dispositivo).texto(9, fecha).correr();
                saldos[{p, l.value_or(-1)}] += cantidad;
            };
            for (int p = 0; p < kFarmaciaProductos; ++p) {
                const QByteArray id = idSintetico(3, p);
                producto.texto(1, id).texto(2, QByteArray("7501") + QByteArray::number(100000 + p));
                producto.texto(3,
                               QByteArray(esAntibiotico(p) ? "Antibiótico " : "Medicamento ") + QByteArray::number(p));
                producto.entero(4, 1160 + 100 * p).entero(5, 700 + 50 * p).entero(6, manejaLotes(p) ? 1 : 0);
                producto.entero(7, esAntibiotico(p) ? 1 : 0).entero(8, esAntibiotico(p) ? 1 : 0);
                if (esAntibiotico(p)) {
                    producto.texto(9, QByteArray("123M2020 SSA"));
                } else {
                    sqlite3_bind_null(producto.st(), 9);
                }
                producto.texto(10, ahora).correr();
                // An opening stock of 5,000 units, on each batch of the product when it manages batches.
                for (int n = 0; n < (manejaLotes(p) ? 4 : 1); ++n) {
                    const std::optional<int> l = manejaLotes(p) ? std::optional<int>(loteDe(p, n)) : std::nullopt;
                    if (l) {
                        // Expiries from 2025-07-01 to 2026-09-28, a day apart in batch order.
                        const QDate caduca = QDate(2025, 7, 1).addDays((*l * 7) % 455);
                        lote.texto(1, idSintetico(8, *l))
                            .texto(2, id)
                            .texto(3, QByteArray("L") + QByteArray::number(*l));
                        lote.texto(4, caduca.toString(Qt::ISODate).toLatin1()).texto(5, ahora).correr();
                    }
                    // More than can be sold. In any 1,000 consecutive sales a line position meets
                    // a given product at most once, so the year holds at most 5 * 100 lines of it,
                    // of three units at most: 1,500 units against 5,000. Even if a single batch
                    // took them all, no balance would go below zero.
                    mover(p, l, "inicial", 5'000'000, "", {}, ahora);
                }
            }

            Lote turno(c, "INSERT INTO turnos (id, dispositivo_id, usuario_id, abierto_en, fondo_inicial, estado, "
                          "cerrado_en, cerrado_por, efectivo_esperado, efectivo_contado, diferencia) VALUES (?, ?, ?, "
                          "?, 50000, 'cerrado', ?, ?, 250000, 250000, 0)");
            const Instante inicio = *leerFechaHoraIso(QString::fromLatin1(ahora));
            for (int d = 0; d < 365; ++d) {
                for (int t = 0; t < 2; ++t) {
                    // Eight-hour shifts that start at 06:00 and 14:00 UTC, numbered d * 2 + t from
                    // 0 to 729. The second shift of 2 January (d = 1, t = 1) is number 3, open
                    // from 14:00 to 22:00. Their cash figures are constants, not sums of the
                    // sales.
                    const Instante abre = inicio + std::chrono::hours(24 * d + 8 * t);
                    turno.texto(1, idSintetico(2, d * 2 + t)).texto(2, dispositivo).texto(3, idSintetico(1, t));
                    turno.texto(4, fechaHoraIso(abre).toLatin1());
                    turno.texto(5, fechaHoraIso(abre + std::chrono::hours(8)).toLatin1()).texto(6, idSintetico(1, t));
                    turno.correr();
                }
            }

            Lote venta(c, "INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, "
                          "subtotal, ieps, iva, total, estado, receta_medico, receta_cedula, receta_paciente) VALUES "
                          "(?, ?, ?, ?, 'A', ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)");
            Lote linea(c, "INSERT INTO venta_lineas (id, venta_id, producto_id, lote_id, cantidad, precio, costo, "
                          "base, ieps, iva, importe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
            Lote pago(c, "INSERT INTO pagos (id, venta_id, forma, monto, recibido) VALUES (?, ?, ?, ?, ?)");
            // Half as many sales as in the other shops, so twice the gap: 315.36 seconds.
            const auto paso = std::chrono::microseconds(qint64{365} * 86'400'000'000 / kFarmaciaVentas);
            qint64 idLinea = 0;
            qint64 idPago = 0;
            std::vector<int> vendidas(kFarmaciaProductos, 0);
            for (int n = 0; n < kFarmaciaVentas; ++n) {
                const QByteArray id = idSintetico(4, n);
                const Instante cuando = inicio + paso * n + std::chrono::microseconds((n * 7919) % 1'000'000);
                const QByteArray fecha = fechaHoraIso(cuando).toLatin1();
                const bool cancelada = n % 50 == 49;
                bool conReceta = false;
                qint64 total = 0;
                qint64 base = 0;
                for (int l = 0; l < kLineas; ++l) {
                    // n / 1000 moves the pattern on by one product every 1,000 sales. Without it
                    // the sequence would repeat exactly every 5,000 sales, and as 5,000 is a
                    // multiple of 4, a line position would sell a given product from the same
                    // batch each time.
                    const int p = (n * 7 + l * 11 + n / 1000) % kFarmaciaProductos;
                    const qint64 precio = 1160 + 100 * p;
                    const qint64 cantidad = 1000 * (1 + (n + l) % 3);
                    const qint64 importe = precio * cantidad / 1000;
                    const qint64 b = importe * 100 / 116;
                    const std::optional<int> lt = manejaLotes(p) ? std::optional<int>(loteDe(p, n + l)) : std::nullopt;
                    linea.texto(1, idSintetico(5, idLinea++)).texto(2, id).texto(3, idSintetico(3, p));
                    if (lt) {
                        linea.texto(4, idSintetico(8, *lt));
                    } else {
                        sqlite3_bind_null(linea.st(), 4);
                    }
                    linea.entero(5, cantidad).entero(6, precio).entero(7, 700 + 50 * p).entero(8, b);
                    linea.entero(9, importe - b).entero(10, importe).correr();
                    // A cancelled sale keeps its lines and its outgoing movement, and a second
                    // movement brings the same quantity back to the same batch. The balance ends
                    // unchanged, but the kardex has both rows to list.
                    mover(p, lt, "venta", -cantidad, "venta", id, fecha);
                    if (cancelada) {
                        mover(p, lt, "devolucion", cantidad, "cancelacion", id, fecha);
                    } else {
                        // Counts lines of paid sales, not units, so "sold most often" means the
                        // product with the most such lines.
                        ++vendidas[static_cast<size_t>(p)];
                        antibioticos += esAntibiotico(p) ? 1 : 0;
                    }
                    // One antibiotic among the five lines is enough for the sale to carry
                    // prescription data, whether or not it was cancelled.
                    conReceta = conReceta || esAntibiotico(p);
                    total += importe;
                    base += b;
                }
                // Shares the sales out evenly over the 730 shifts by their number, not by the
                // shift's hours: sale 0 goes to shift 0, sale 50,000 to shift 365 and the last one
                // to shift 729, so the shift named always exists.
                venta.texto(1, id).texto(2, dispositivo).texto(3, idSintetico(2, (n * 730 / kFarmaciaVentas)));
                venta.texto(4, idSintetico(1, n % kCajeros)).entero(5, n + 1);
                venta.texto(6, fecha).entero(7, base).entero(8, total - base);
                venta.entero(9, total).texto(10, cancelada ? QByteArray("cancelada") : QByteArray("pagada"));
                // Parameters 11 to 13 are the prescription's doctor, licence and patient. The
                // three are filled or null together, and the nulls are bound because the previous
                // sale may have had a prescription.
                for (int r = 11; r <= 13; ++r) {
                    if (conReceta) {
                        venta.texto(r, QByteArray("Receta ") + QByteArray::number(n));
                    } else {
                        sqlite3_bind_null(venta.st(), r);
                    }
                }
                venta.correr();
                pago.texto(1, idSintetico(6, idPago++)).texto(2, id).texto(3, "efectivo");
                pago.entero(4, total).entero(5, total).correr();
            }
            // On a tie max_element returns the first, so the lowest product number wins and the
            // kardex is of the same product in each run.
            masVendido = QString::fromLatin1(idSintetico(
                3, static_cast<qint64>(std::max_element(vendidas.begin(), vendidas.end()) - vendidas.begin())));

            // The stock rows are the sums of the movements, under the ids the ledger gives them.
            for (const auto& [clave, cantidad] : saldos) {
                // The map holds 5,750 keys: 4,750 products without batches, under -1, and 1,000
                // batches. Each becomes one stock row, with a null batch for -1.
                const auto [p, l] = clave;
                const QString productoId = QString::fromLatin1(idSintetico(3, p));
                const auto loteId =
                    l < 0 ? std::nullopt : std::optional<QString>(QString::fromLatin1(idSintetico(8, l)));
                existencia.texto(1, idExistencia(productoId, loteId).toLatin1()).texto(2, productoId.toLatin1());
                if (loteId) {
                    existencia.texto(3, loteId->toLatin1());
                } else {
                    sqlite3_bind_null(existencia.st(), 3);
                }
                existencia.entero(4, cantidad).texto(5, "2025-12-31T12:00:00.000Z").correr();
            }

            Lote evento(c, "INSERT INTO bitacora (id, dispositivo_id, usuario_id, accion, detalle, fecha) VALUES (?, "
                           "?, ?, ?, ?, ?)");
            const char* const acciones[] = {"inicio_sesion",  "descuento",   "cancelacion",
                                            "apertura_cajon", "reimpresion", "pin_fallido"};
            // One event every 43.8 minutes. The six actions take turns, 2,000 of each, and because
            // 6 is a multiple of 3 a given action always falls to the same cashier.
            const auto cadaEvento = std::chrono::microseconds(qint64{365} * 86'400'000'000 / kFarmaciaEventos);
            for (int e = 0; e < kFarmaciaEventos; ++e) {
                evento.texto(1, idSintetico(10, e)).texto(2, dispositivo).texto(3, idSintetico(1, e % kCajeros));
                evento.texto(4, acciones[e % 6]).texto(5, QByteArray("Detalle del evento ") + QByteArray::number(e));
                evento.texto(6, fechaHoraIso(inicio + cadaEvento * e).toLatin1()).correr();
            }
            // The supplier's id is what idSintetico(11, 0) would give, written out by hand. The
            // INSERT of the purchases repeats it as a literal, so both must change together.
            sqlite3_exec(c,
                         "INSERT INTO proveedores (id, nombre, actualizado_en) VALUES "
                         "('0000000b-0000-7000-8000-000000000000', 'Distribuidora', '2025-01-01T06:00:00.000Z')",
                         nullptr, nullptr, nullptr);
            Lote compra(c, "INSERT INTO compras (id, dispositivo_id, usuario_id, proveedor_id, fecha, subtotal, ieps, "
                           "iva, total, forma_pago, estado) VALUES (?, ?, ?, '0000000b-0000-7000-8000-000000000000', "
                           "?, 100000, 0, 16000, 116000, 'efectivo', ?)");
            for (int k = 0; k < kFarmaciaCompras; ++k) {
                compra.texto(1, idSintetico(12, k)).texto(2, dispositivo).texto(3, idSintetico(1, 0));
                // 29 hours apart, so the time of day shifts from one purchase to the next. The
                // last starts 8,671 hours in, inside the year's 8,760; more than 303 purchases
                // would run past its end. Ten of the 300 are cancelled.
                compra.texto(4, fechaHoraIso(inicio + std::chrono::hours(29 * k)).toLatin1());
                compra.texto(5, k % 30 == 29 ? QByteArray("cancelada") : QByteArray("recibida")).correr();
            }
        }
        // The block above has ended, so its statements are already finalized and the connection
        // can be closed after the commit.
        if (sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "fallo al generar: %s\n", sqlite3_errmsg(c));
            std::abort();
        }
        sqlite3_close(c);
        db = std::make_unique<BaseDatos>(ruta);
        // Reads the batches back through the till's own tables, which shows that the rows reached
        // the file and that the constant still fits the rules for products and batches.
        if (db->lotes().lista().size() != size_t{kFarmaciaLotes}) {
            std::fprintf(stderr, "la farmacia quedó sin sus lotes\n");
            std::abort();
        }
        sesion = Sesion{db->usuarios().unica(igual(UsuariosTable::c::id, QString::fromLatin1(idSintetico(1, 0)))),
                        Rol::dueno};
    }
};

// Built once, by whichever pharmacy benchmark runs first, and then shared. Those benchmarks run
// their reports on the same rows, so their order doesn't matter as long as none of them changes
// the data.
Farmacia& farmacia() {
    static Farmacia f;
    return f;
}

// One tab's report, timed alone: the job the tab gives the database thread. `filas` is what it listed.
template <class F> void tab(benchmark::State& state, F reporte) {
    auto& f = farmacia();
    // The fixed clock makes reports that depend on today, such as the expiries, give the same rows
    // whatever day the benchmark is run.
    ServicioReportes reportes(*f.db, f.reloj);
    size_t filas = 0;
    for (auto _ : state) {
        filas = reporte(f, reportes);
    }
    // Taken from the last iteration. It shows beside the time how much the report listed, so that
    // a fast but empty report stands out.
    state.counters["filas"] = static_cast<double>(filas);
}

void BM_FarmaciaVentas(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) {
        const auto resumen = r.ventas(f.sesion, f.periodo);
        return static_cast<size_t>(resumen.porDia.size());
    });
}
void BM_FarmaciaProductosVendidos(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.productosVendidos(f.sesion, f.periodo).size(); });
}
void BM_FarmaciaInventario(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.inventarioValorizado(f.sesion).size(); });
}
// "6 meses", the longest the tab offers: nearly every batch is listed.
void BM_FarmaciaCaducidades(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.caducidades(f.sesion, 180).size(); });
}
void BM_FarmaciaAntibioticos(benchmark::State& state) {
    tab(state, [&](Farmacia& f, ServicioReportes& r) {
        const auto libro = r.libroAntibioticos(f.sesion, f.periodo);
        // Compared with the count kept while generating, which leaves out cancelled sales: the
        // book has to list the antibiotic lines of paid sales, one entry for each.
        if (libro.size() != f.antibioticos) {
            state.SkipWithError("el libro no listó cada línea de antibiótico");
        }
        return libro.size();
    });
}
void BM_FarmaciaCortes(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.cortes(f.sesion, f.periodo).size(); });
}
void BM_FarmaciaBitacora(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.bitacora(f.sesion, f.periodo).size(); });
}
void BM_FarmaciaImpuestos(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) {
        // The result is a summary with no list to count, so it is handed to DoNotOptimize to keep
        // the work from being dropped, and the counter shows a plain 1.
        benchmark::DoNotOptimize(r.impuestos(f.sesion, f.periodo));
        return size_t{1};
    });
}
void BM_FarmaciaKardex(benchmark::State& state) {
    tab(state, [](Farmacia& f, ServicioReportes& r) { return r.kardex(f.sesion, f.masVendido).size(); });
}
BENCHMARK(BM_FarmaciaVentas)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaProductosVendidos)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaInventario)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaCaducidades)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaAntibioticos)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaCortes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaBitacora)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaImpuestos)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FarmaciaKardex)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

// The library's own main, which accepts --benchmark_filter. As the shops and the pharmacy are
// generated on first use, a filtered run pays only for the data its benchmarks ask for.
BENCHMARK_MAIN();
