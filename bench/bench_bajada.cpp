// A till's first download of a large catalogue from the store server on loopback (its SQLite file on disk, plain
// http): 10,000 and 100,000 products, each with its stock row, uploaded beforehand by another till. The till applies
// the pages on its database thread while a cashier records a sale every 20 ms. Measured: how long each sale waits for
// its answer ("espera"), and how long the download held the database thread at a stretch ("paso": the gaps between
// the jobs of a thread that keeps one tiny job queued all the time, less the sales that ran in them). The reported
// time is the whole download.
#include "db/hilo_base_datos.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/fechas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/dispositivo.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/credenciales.h"
#include "servidor/servidor_http.h"
#include "sync/almacen_secretos.h"
#include "sync/cliente_http.h"
#include "sync/sincronizador.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pos;
using namespace pos::servidor;

namespace {

using Reloj = std::chrono::steady_clock;

// Runs a store server and a till in one process and times the till's first download while two
// other threads compete for its database thread. Servidor is filled once per catalogue size and
// kept for later calls; Caja is built anew for each iteration. BM_PrimeraBajada links the two,
// starts a marker thread and a cashier thread, calls bajar, then stops and joins both threads
// before it reads what they recorded. From the marker and sale times it works out how long the
// download occupied the database thread, and it reports medians, 99th percentiles and maxima as
// counters.
double ms(Reloj::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A store server on 127.0.0.1 holding `productos` products with their stock, as another till uploaded them: a batch
// of 500 products and their opening stock per request.
struct Servidor {
    // Members are destroyed in reverse order, so the server goes before the store it was built on,
    // and the store before its temporary directory.
    QTemporaryDir dir;
    std::unique_ptr<AlmacenSqlite> almacen;
    std::unique_ptr<ServidorTienda> servidor;
    std::thread hilo;
    QString base;
    qint64 tienda = 0;

    explicit Servidor(int productos) {
        almacen = std::make_unique<AlmacenSqlite>(QDir(dir.path()).filePath(QStringLiteral("s.sqlite")).toStdString());
        tienda = almacen->crearTiendaLocal();
        servidor = std::make_unique<ServidorTienda>(
            *almacen, OpcionesServidor{.direccion = "127.0.0.1", .puerto = 0, .bitacora = [](const std::string&) {}});
        // Port 0 lets the system pick a free port; abrir returns the real one, which base needs.
        const int puerto = servidor->abrir();
        hilo = std::thread([this] { servidor->atender(); });
        // atender runs on the new thread, so wait until the server reports that it is running
        // before the first upload is sent.
        while (!servidor->enMarcha()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        base = QStringLiteral("http://127.0.0.1:%1/").arg(puerto);

        const std::string dispositivo = nuevoId().toStdString();
        // Links the uploading device directly through the store, without an HTTP request; the
        // resulting token authorizes the uploads below.
        const auto v = vincular(*almacen, crearCodigo(*almacen, tienda, relojDelSistema()), dispositivo, "Carga", {},
                                relojDelSistema());
        ClienteHttp cliente;
        const char* const tipos[] = {"Leche entera", "Pan blanco",       "Papas adobadas", "Refresco de cola",
                                     "Salsa verde",  "Jabón de tocador", "Atún en agua",   "Galletas marías"};
        // 10,000 products take 20 requests and 100,000 take 200; std::min cuts the last batch
        // short when the count is not a multiple of 500.
        for (int desde = 0; desde < productos; desde += 500) {
            nlohmann::ordered_json p = nlohmann::ordered_json::array();
            nlohmann::ordered_json m = nlohmann::ordered_json::array();
            for (int i = desde; i < std::min(productos, desde + 500); ++i) {
                const std::string id = nuevoId().toStdString();
                // For i = 10 this gives barcode 7501000000010, name "Papas adobadas 60 g 10",
                // precio 1510, costo 910 and category "Lácteos". The trailing i keeps the names
                // distinct.
                p.push_back({{"id", id},
                             {"codigo_barras", "750" + std::to_string(1000000000 + i)},
                             {"plu", nullptr},
                             {"grupo_id", nullptr},
                             {"atributos", nullptr},
                             {"nombre", std::string(tipos[i % 8]) + " " + std::to_string(50 + i % 950) + " g " +
                                            std::to_string(i)},
                             {"unidad", "pieza"},
                             {"precio", 1500 + i % 3000},
                             {"costo", 900 + i % 2000},
                             {"tasa_iva", "16"},
                             {"tasa_ieps_pb", 0},
                             {"maneja_lotes", 0},
                             {"stock_minimo", 0},
                             {"es_kit", 0},
                             {"categoria", i % 3 == 0   ? "Abarrotes"
                                           : i % 3 == 1 ? "Lácteos"
                                                        : "Limpieza"},
                             {"precio_libre", 0},
                             {"sin_inventario", 0},
                             {"requiere_receta", 0},
                             {"antibiotico", 0},
                             {"registro_sanitario", nullptr},
                             {"lleva_adicional", 0},
                             {"ganancia_en", "pct"},
                             {"activo", 1},
                             {"actualizado_en", "2026-01-01T00:00:00.000Z"}});
                // producto_id must repeat the id of the product above, or the stock row would
                // belong to nothing. cantidad cycles from 1000 to 40000: i = 41 gives 1000 * (1 +
                // 1) = 2000.
                m.push_back({{"id", nuevoId().toStdString()},
                             {"producto_id", id},
                             {"lote_id", nullptr},
                             {"tipo", "inicial"},
                             {"cantidad", 1000 * (1 + i % 40)},
                             {"documento_tipo", nullptr},
                             {"documento_id", nullptr},
                             {"dispositivo_id", dispositivo},
                             {"fecha", "2026-01-01T00:00:00.000Z"},
                             {"revisar", 0}});
            }
            PeticionHttp peticion;
            peticion.metodo = "POST";
            peticion.url = base + QStringLiteral("api/v1/sync/subida");
            peticion.cabeceras = {{"Content-Type", "application/json"},
                                  {"Authorization", "Bearer " + QByteArray::fromStdString(v.token)}};
            peticion.cuerpo = QByteArray::fromStdString(
                nlohmann::ordered_json{{"registros", {{"productos", p}, {"movimientos", m}}}}.dump());
            if (cliente.enviar(peticion).estado != 200) {
                throw std::runtime_error("la carga del servidor falló");
            }
        }
    }
    // detener has to come first: join waits for atender to return, and destroying a thread that is
    // still joinable would end the process.
    ~Servidor() {
        servidor->detener();
        hilo.join();
    }
};

// operator[] leaves a null pointer for a size not seen before, and only then is a server built and
// filled. The servers are static, so they keep running until the program exits.
Servidor& servidor(int productos) {
    static std::map<int, std::unique_ptr<Servidor>> servidores;
    auto& s = servidores[productos];
    if (!s) {
        s = std::make_unique<Servidor>(productos);
    }
    return *s;
}

// A new till on disk, before it is linked: its device, the owner with an open shift and one product in stock to sell.
struct Caja {
    // Declared first so that it is destroyed last, after the objects that keep their files in it.
    QTemporaryDir dir;
    Sesion sesion;
    QString producto;
    std::unique_ptr<db::HiloBaseDatos> hilo;
    std::unique_ptr<AlmacenSecretos> secretos;

    Caja() {
        auto d = std::make_unique<db::BaseDatos>(dir.filePath(QStringLiteral("pos.sqlite")));
        const QString dispositivo = inicializarDispositivo(*d);
        const QString ahora = fechaHoraIso(relojDelSistema());
        const auto usuario = d->usuarios().insertarDevolviendo(db::UsuariosCompanion{.id = nuevoId(),
                                                                                     .nombre = QStringLiteral("Ana"),
                                                                                     .pinHash = QStringLiteral("x"),
                                                                                     .rol = QStringLiteral("dueno"),
                                                                                     .actualizadoEn = ahora});
        sesion = Sesion{usuario, Rol::dueno};
        d->turnos().insertar(db::TurnosCompanion{.id = nuevoId(),
                                                 .dispositivoId = dispositivo,
                                                 .usuarioId = usuario.id,
                                                 .abiertoEn = ahora,
                                                 .fondoInicial = qint64{50000}});
        producto = nuevoId();
        // The product and its opening stock are written in one transaction. The stock is a million
        // times the quantity of 1000 in each sale, so the cashier does not run out during the
        // download.
        d->transaccion([&] {
            d->productos().insertar(db::ProductosCompanion{
                .id = producto, .nombre = QStringLiteral("Coca"), .precio = qint64{1800}, .actualizadoEn = ahora});
            ServicioInventario(*d).registrar(1'000'000'000, producto, db::TipoMovimiento::inicial);
        });
        // The setup above uses the database directly; from here d is empty and access goes through
        // jobs submitted to hilo.
        hilo = std::make_unique<db::HiloBaseDatos>(std::move(d));
        secretos = std::make_unique<AlmacenSecretos>(dir.filePath(QStringLiteral("secretos")));
    }
    ~Caja() { hilo->detener(); }
};

void BM_PrimeraBajada(benchmark::State& state) {
    const int productos = static_cast<int>(state.range(0));
    Servidor& s = servidor(productos);
    std::vector<double> esperas;
    std::vector<double> pasos;
    qint64 recibidos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Caja caja;
        Sincronizador sync(*caja.hilo, *caja.secretos);
        // Links the till with a fresh code from the server's own store. This happens before the
        // two threads start, so neither competes with the linking.
        sync.vincular(QString::fromStdString(crearCodigo(*s.almacen, s.tienda, relojDelSistema())),
                      QStringLiteral("Caja"), s.base);
        // Touched on the database thread only: when each marker ran, and when each sale began and ended there.
        std::vector<Reloj::time_point> marcas;
        std::vector<std::pair<Reloj::time_point, Reloj::time_point>> ventas;
        std::atomic<bool> fin{false};
        // Each marker is submitted only after the previous one has run, so at most one is pending.
        // Whatever else occupied the database thread shows up as the gap between two markers.
        std::thread marcador([&] {
            while (!fin) {
                caja.hilo->ejecutar([&](db::BaseDatos&) { marcas.push_back(Reloj::now()); }).waitForFinished();
            }
        });
        std::thread cajero([&] {
            const std::vector<ItemVenta> items{{.productoId = caja.producto, .cantidad = 1000}};
            const std::vector<PagoIngresado> pagos{{QStringLiteral("efectivo"), 2000}};
            while (!fin) {
                // Taken before the job is submitted, so the wait includes both the time in the
                // queue and the sale itself; inicio, taken inside the job, leaves the queue out.
                const auto antes = Reloj::now();
                caja.hilo
                    ->ejecutar([&](db::BaseDatos& d) {
                        const auto inicio = Reloj::now();
                        ServicioVentas(d).registrar(items, std::nullopt, pagos, std::nullopt, caja.sesion);
                        ventas.emplace_back(inicio, Reloj::now());
                    })
                    .waitForFinished();
                esperas.push_back(ms(Reloj::now() - antes));
                // The pause starts after the answer, so sales never overlap and are spaced by
                // their own wait plus 20 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        state.ResumeTiming();
        const auto r = sync.bajar();
        state.PauseTiming();
        // Each thread finishes its current round and then sees the flag. Both must be joined
        // before marcas, ventas and esperas are read here and before caja is destroyed.
        fin = true;
        marcador.join();
        cajero.join();
        recibidos = r.recibidos;
        // Each gap between two markers, less the sales that ran in it, is one stretch of the download's own work.
        size_t v = 0;
        for (size_t i = 1; i < marcas.size(); ++i) {
            Reloj::duration hueco = marcas[i] - marcas[i - 1];
            // With markers at 0 and 50 ms and a sale from 10 to 14 ms, the gap counts as 46 ms. A
            // sale that began before the first marker is skipped without being subtracted, as it
            // lies in no gap.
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
    // Each product brings its own row and one stock row, so 10,000 products need at least 20,000
    // rows; more than that is accepted.
    if (recibidos < 2 * productos) {
        state.SkipWithError("la caja no recibió todo el catálogo");
    }
    state.counters["filas"] = static_cast<double>(recibidos);
    // Sorts the caller's vector in place. An empty one adds no counters, which also avoids
    // indexing into nothing.
    const auto contar = [&](std::vector<double>& x, const std::string& nombre) {
        if (x.empty()) {
            return;
        }
        std::sort(x.begin(), x.end());
        state.counters[nombre + "_mediana_ms"] = x[x.size() / 2];
        // With 200 values this is index 198, the second largest; with 100 or fewer it is the last
        // one, equal to the maximum.
        state.counters[nombre + "_p99_ms"] = x[x.size() * 99 / 100];
        state.counters[nombre + "_max_ms"] = x.back();
    };
    state.counters["ventas"] = static_cast<double>(esperas.size());
    contar(esperas, "espera");
    // Only the stretches of real work: the markers' own turns are a few microseconds.
    std::vector<double> largos;
    // Gaps under 1 ms are dropped because they would pull the median towards zero. If none is
    // longer, no "paso" counters appear.
    std::copy_if(pasos.begin(), pasos.end(), std::back_inserter(largos), [](double p) { return p >= 1.0; });
    contar(largos, "paso");
}
// Real time is used because much of the work runs on other threads, which the calling thread's CPU
// time would miss.
BENCHMARK(BM_PrimeraBajada)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
