// A till relinked to a store made again without a copy (its SQLite file on disk, the store server on loopback over
// plain http): a year of sales (100,000 sales of two lines, each with its payment and its stock movements, all taken
// by the lost store) and 50,000 products with their stock. The till queues everything for the new store in steps and
// uploads it while a cashier records a sale every 20 ms. Measured: the longest the till's database thread was held at
// a stretch by the queuing, the upload and the download ("paso": the gaps between the jobs of a thread that keeps one
// tiny job queued all the time, less the sales that ran in them), how long each sale waited ("espera"), and the
// reported time: from the link until the store holds everything (the till's outbox empty and the download done).
#include "db/caches.h"
#include "db/copias_registro.h"
#include "db/hilo_base_datos.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/fechas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/bandeja.h"
#include "servicios/dispositivo.h"
#include "servicios/ventas.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/credenciales.h"
#include "servidor/servidor_http.h"
#include "sync/almacen_secretos.h"
#include "sync/json.h"
#include "sync/marcas.h"
#include "sync/reconstruccion.h"
#include "sync/sincronizador.h"
#include "sync/tiendas_de_caja.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace pos;
using namespace pos::servidor;

namespace {

using Reloj = std::chrono::steady_clock;

double ms(Reloj::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kProductos = 50'000;
constexpr int kVentas = 100'000;
const QString kAhora = QStringLiteral("2026-12-14T16:00:00.000Z");
// The lost store's identity and the mark of its last upload, as the till remembers them.
const QString kPerdida = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kMarca = QStringLiteral("2026-12-14T15:59:00.000000Z");

void abortar(const char* porque) {
    std::fprintf(stderr, "%s\n", porque);
    std::abort();
}

// The new store: an empty store server on 127.0.0.1, made by `crear`.
struct Servidor {
    QTemporaryDir dir;
    std::unique_ptr<AlmacenSqlite> almacen;
    std::unique_ptr<ServidorTienda> servidor;
    std::thread hilo;
    QString base;
    qint64 tienda = 0;

    Servidor() {
        almacen = std::make_unique<AlmacenSqlite>(QDir(dir.path()).filePath(QStringLiteral("s.sqlite")).toStdString());
        tienda = almacen->crearTiendaLocal();
        servidor = std::make_unique<ServidorTienda>(
            *almacen, OpcionesServidor{.direccion = "127.0.0.1", .puerto = 0, .bitacora = [](const std::string&) {}});
        const int puerto = servidor->abrir();
        hilo = std::thread([this] { servidor->atender(); });
        while (!servidor->enMarcha()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        base = QStringLiteral("http://127.0.0.1:%1/").arg(puerto);
    }
    ~Servidor() {
        servidor->detener();
        hilo.join();
    }
};

// The till's file, linked to the lost store at `base`, which took everything it ever sent: the owner with an open
// shift, the products with their stock rows, and the year of sales, written set-based with the caches off (built
// again when the file is opened).
struct Caja {
    QTemporaryDir dir;
    Sesion sesion;
    QString producto; // the one the cashier sells
    std::unique_ptr<db::HiloBaseDatos> hilo;
    std::unique_ptr<AlmacenSecretos> secretos;

    explicit Caja(const QString& base) {
        const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
        {
            db::BaseDatos d(ruta);
            const QString dispositivo = inicializarDispositivo(d);
            const auto usuario = d.usuarios().insertarDevolviendo(db::UsuariosCompanion{.id = nuevoId(),
                                                                                        .nombre = QStringLiteral("Ana"),
                                                                                        .pinHash = QStringLiteral("x"),
                                                                                        .rol = QStringLiteral("dueno"),
                                                                                        .actualizadoEn = kAhora});
            sesion = Sesion{usuario, Rol::dueno};
            const QString turno = nuevoId();
            d.turnos().insertar(db::TurnosCompanion{.id = turno,
                                                    .dispositivoId = dispositivo,
                                                    .usuarioId = usuario.id,
                                                    .abiertoEn = kAhora,
                                                    .fondoInicial = qint64{50000}});
            db::quitarCaches(d.conexion());
            d.transaccion([&] {
                d.ejecutar(
                    QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO "
                        "productos "
                        "(id, codigo_barras, nombre, precio, costo, actualizado_en) SELECT "
                        "printf('%08x-0000-7000-8000-%012x', 1, i), printf('750%010d', i), printf('Producto %d', i), "
                        "1000 + i % 3000, 700, ? FROM n"),
                    {kProductos, kAhora});
                QStringList productos;
                for (const auto& f : d.seleccionar(QStringLiteral("SELECT id FROM productos ORDER BY rowid"))) {
                    productos << f.texto(QStringLiteral("id"));
                }
                producto = productos.front();
                for (const QString& p : productos) {
                    d.ejecutar(QStringLiteral("INSERT INTO existencias (id, producto_id, lote_id, cantidad, "
                                              "actualizado_en) VALUES (?, ?, NULL, 1000000000, ?)"),
                               {idExistencia(p, std::nullopt), p, kAhora});
                }
                // A sale every five minutes back from now, two lines of products spread over the catalogue, each
                // with its stock movement, and one cash payment.
                d.ejecutar(QStringLiteral(
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT "
                               "INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, subtotal, "
                               "ieps, iva, total) SELECT printf('%08x-0000-7000-8000-%012x', 4, i), ?, ?, ?, 'Z', i, "
                               "strftime('%Y-%m-%dT%H:%M:%fZ', ?, printf('-%d seconds', (? - i) * 300)), 1724, 0, "
                               "276, 2000 FROM n"),
                           {kVentas, dispositivo, turno, usuario.id, kAhora, kVentas});
                d.ejecutar(
                    QStringLiteral(
                        "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 1) INSERT INTO "
                        "venta_lineas (id, venta_id, producto_id, cantidad, precio, costo, base, ieps, iva, importe) "
                        "SELECT "
                        "printf('%08x-0000-7000-8000-%012x', 5, v.folio * 2 + k.j), v.id, "
                        "printf('%08x-0000-7000-8000-%012x', 1, 1 + (v.folio * 7 + k.j * 13) % ?), 1000, 1000, 700, "
                        "862, "
                        "0, 138, 1000 FROM ventas v, k ORDER BY v.folio, k.j"),
                    {kProductos});
                d.ejecutar(
                    QStringLiteral(
                        "INSERT INTO movimientos (id, producto_id, tipo, cantidad, documento_tipo, documento_id, "
                        "dispositivo_id, fecha) SELECT printf('%08x-0000-7000-8000-%012x', 7, v.folio * 2 + (l.rowid - "
                        "1) "
                        "% 2), l.producto_id, 'venta', -1000, 'venta', v.id, ?, v.fecha FROM venta_lineas l JOIN "
                        "ventas v "
                        "ON v.id = l.venta_id ORDER BY l.rowid"),
                    {dispositivo});
                d.ejecutar(QStringLiteral("INSERT INTO pagos (id, venta_id, forma, monto, recibido) SELECT "
                                          "printf('%08x-0000-7000-8000-%012x', 6, folio), id, 'efectivo', total, "
                                          "total FROM ventas ORDER BY folio"));
                // Queued in the order they happened, and all taken by the lost store.
                d.ejecutar(
                    QStringLiteral(
                        "INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en, enviado_en) SELECT "
                        "printf('%08x-0000-7000-8000-%012x', 9, ROW_NUMBER() OVER (ORDER BY f, o)), t, r, f, ? FROM ("
                        "SELECT 'ventas' AS t, id AS r, fecha AS f, 0 AS o FROM ventas UNION ALL SELECT "
                        "'venta_lineas', "
                        "l.id, v.fecha, 1 FROM venta_lineas l JOIN ventas v ON v.id = l.venta_id UNION ALL SELECT "
                        "'pagos', p.id, v.fecha, 2 FROM pagos p JOIN ventas v ON v.id = p.venta_id UNION ALL SELECT "
                        "'movimientos', m.id, m.fecha, 3 FROM movimientos m) ORDER BY f, o"),
                    {kMarca});
                d.ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE enviado_en IS NULL"),
                           {kMarca});
                TiendasDeCaja tiendas;
                tiendas.vinculada = TiendaRecordada{.id = kPerdida, .marcas = true, .marca = kMarca};
                guardarTiendas(d, tiendas);
                d.guardarConfig(QStringLiteral("marca_ultima"), kMarca);
                d.guardarConfig(QStringLiteral("servidor_url"), base);
            });
        }
        if (!db::cacheLista(db::BaseDatos(ruta).conexion(), db::kCacheResumenVentas)) {
            abortar("la caja quedó sin su resumen por día");
        }
        hilo = std::make_unique<db::HiloBaseDatos>(std::make_unique<db::BaseDatos>(ruta));
        secretos = std::make_unique<AlmacenSecretos>(dir.filePath(QStringLiteral("secretos")));
    }
    ~Caja() { hilo->detener(); }
};

void BM_TiendaHechaDeNuevo(benchmark::State& state) {
    std::vector<double> esperas;
    std::vector<double> pasos;
    qint64 enLaTienda = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Servidor s;
        Caja caja(s.base);
        const QString codigo = QString::fromStdString(crearCodigo(*s.almacen, s.tienda, relojDelSistema()));
        Sincronizador sync(*caja.hilo, *caja.secretos);
        // Touched on the database thread only: when each marker ran, and when each sale began and ended there.
        std::vector<Reloj::time_point> marcas;
        std::vector<std::pair<Reloj::time_point, Reloj::time_point>> ventas;
        std::atomic<bool> fin{false};
        std::thread marcador([&] {
            while (!fin) {
                caja.hilo->ejecutar([&](db::BaseDatos&) { marcas.push_back(Reloj::now()); }).waitForFinished();
            }
        });
        std::thread cajero([&] {
            const std::vector<ItemVenta> items{{.productoId = caja.producto, .cantidad = 1000}};
            const std::vector<PagoIngresado> pagos{{QStringLiteral("efectivo"), 2000}};
            while (!fin) {
                const auto antes = Reloj::now();
                caja.hilo
                    ->ejecutar([&](db::BaseDatos& d) {
                        const auto inicio = Reloj::now();
                        ServicioVentas(d).registrar(items, std::nullopt, pagos, std::nullopt, caja.sesion);
                        ventas.emplace_back(inicio, Reloj::now());
                    })
                    .waitForFinished();
                esperas.push_back(ms(Reloj::now() - antes));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        state.ResumeTiming();
        sync.vincular(codigo, QStringLiteral("Caja"), s.base);
        for (int pasada = 0; pasada < 20; ++pasada) {
            sync.sincronizar();
            if (caja.hilo->ejecutar([](db::BaseDatos& d) { return contarSinEnviar(d); }).result() == 0) {
                break;
            }
        }
        state.PauseTiming();
        fin = true;
        marcador.join();
        cajero.join();
        enLaTienda = static_cast<qint64>(s.almacen->leer(s.tienda)->filas("ventas").size());
        size_t v = 0;
        for (size_t i = 1; i < marcas.size(); ++i) {
            Reloj::duration hueco = marcas[i] - marcas[i - 1];
            while (v < ventas.size() && ventas[v].first < marcas[i]) {
                if (ventas[v].first >= marcas[i - 1]) {
                    hueco -= ventas[v].second - ventas[v].first;
                }
                ++v;
            }
            pasos.push_back(ms(hueco));
        }
        state.ResumeTiming();
    }
    if (enLaTienda < kVentas) {
        state.SkipWithError("la tienda no recibió todas las ventas");
    }
    state.counters["ventas_en_tienda"] = static_cast<double>(enLaTienda);
    const auto contar = [&](std::vector<double>& x, const std::string& nombre) {
        if (x.empty()) {
            return;
        }
        std::sort(x.begin(), x.end());
        state.counters[nombre + "_mediana_ms"] = x[x.size() / 2];
        state.counters[nombre + "_p99_ms"] = x[x.size() * 99 / 100];
        state.counters[nombre + "_max_ms"] = x.back();
    };
    contar(esperas, "espera");
    std::vector<double> largos;
    std::copy_if(pasos.begin(), pasos.end(), std::back_inserter(largos), [](double p) { return p >= 1.0; });
    contar(largos, "paso");
}
BENCHMARK(BM_TiendaHechaDeNuevo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The queuing alone, step by step on the till's database (no upload): the longest step, and what the first upload's
// own reads of the queue then cost with everything waiting.
void BM_PasosDeReconstruccion(benchmark::State& state) {
    std::vector<double> pasos;
    double adoptar = 0;
    double contar = 0;
    double porFase[3] = {0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        Servidor s;
        Caja caja(s.base);
        const QString codigo = QString::fromStdString(crearCodigo(*s.almacen, s.tienda, relojDelSistema()));
        Sincronizador sync(*caja.hilo, *caja.secretos);
        sync.vincular(codigo, QStringLiteral("Caja"), s.base);
        db::UsoCopiasDelRegistro copias;
        state.ResumeTiming();
        for (;;) {
            // The step's work (catalogue 0, stock 1, documents 2), from what is left.
            const int fase = caja.hilo
                                 ->ejecutar([](db::BaseDatos& d) {
                                     const auto t = d.leerConfig(QStringLiteral("reconstruccion"));
                                     return t ? static_cast<int>(json::entero(json::objetoDe(*t), "fase")) : 2;
                                 })
                                 .result();
            const auto inicio = Reloj::now();
            // As the synchroniser runs each step: no wait for the disk, the log copied apart.
            const bool mas = caja.hilo
                                 ->ejecutar([&](db::BaseDatos& d) {
                                     copias.empezar(d);
                                     d.ejecutar(QStringLiteral("PRAGMA synchronous = NORMAL"));
                                     const bool r = pasoDeReconstruccion(d);
                                     d.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
                                     copias.pedir();
                                     return r;
                                 })
                                 .result();
            pasos.push_back(ms(Reloj::now() - inicio));
            porFase[fase] = std::max(porFase[fase], pasos.back());
            if (!mas) {
                break;
            }
        }
        state.PauseTiming();
        caja.hilo->ejecutar([&](db::BaseDatos&) { copias.terminar(); }).waitForFinished();
        auto inicio = Reloj::now();
        caja.hilo->ejecutar([](db::BaseDatos& d) { d.transaccion([&] { adoptarLoDeTiendasReemplazadas(d); }); })
            .waitForFinished();
        adoptar = ms(Reloj::now() - inicio);
        inicio = Reloj::now();
        caja.hilo->ejecutar([](db::BaseDatos& d) { return contarSinEnviar(d); }).waitForFinished();
        contar = ms(Reloj::now() - inicio);
        state.ResumeTiming();
    }
    std::sort(pasos.begin(), pasos.end());
    state.counters["pasos"] = static_cast<double>(pasos.size());
    state.counters["paso_mediana_ms"] = pasos[pasos.size() / 2];
    state.counters["paso_max_ms"] = pasos.back();
    state.counters["catalogo_max_ms"] = porFase[0];
    state.counters["existencias_max_ms"] = porFase[1];
    state.counters["documentos_max_ms"] = porFase[2];
    state.counters["adoptar_ms"] = adoptar;
    state.counters["contar_ms"] = contar;
}
BENCHMARK(BM_PasosDeReconstruccion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
