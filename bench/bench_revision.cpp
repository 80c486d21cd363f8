// The quick check of a large till file (about 770 MB: 400,000 sales of 5 lines) as the till runs it at start-up,
// while a cashier records a sale: the check as one job of the database thread (modo 0, how it ran before) and on a
// connection of its own on another thread (modo 1). Each iteration starts the check, submits a 2-line sale 50 ms
// later and times how long the sale waits for its answer ("espera_venta_ms"), and how long the check took
// ("revision_ms"). The reported time is the sale's wait.
#include "db/hilo_base_datos.h"
#include "servicios/respaldos.h"
#include "servicios/ventas.h"
#include "tienda_bench.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <thread>

using namespace pos;
using namespace pos::db;

namespace {

const PlantillaTienda& archivoGrande() {
    static const PlantillaTienda p(400'000, 5);
    return p;
}

void BM_VentaDuranteLaRevision(benchmark::State& state) {
    const bool aparte = state.range(0) == 1;
    // The template itself, not a copy: the file is large and nothing else here uses it.
    const auto& t = archivoGrande();
    const QString ruta = t.ruta;
    HiloBaseDatos hilo(std::make_unique<BaseDatos>(ruta));
    const std::vector<ItemVenta> items{{.productoId = t.productos[1], .cantidad = 1000},
                                       {.productoId = t.productos[2], .cantidad = 3000}};
    const std::vector<PagoIngresado> pagos{{QStringLiteral("efectivo"), 20000}};
    const auto vender = [&] {
        hilo.ejecutar([&](BaseDatos& d) {
                ServicioVentas(d).registrar(items, std::nullopt, pagos, std::nullopt, t.caja.sesion);
            })
            .waitForFinished();
    };
    vender(); // the till's connection is open and warm, as after the load
    double revision = 0;
    double espera = 0;
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        std::future<bool> sana;
        QFuture<bool> sanaEnElHilo;
        if (aparte) {
            sana = std::async(std::launch::async, [&] {
                const auto danos = ServicioRespaldos::danosAparte(ruta);
                return danos && danos->isEmpty();
            });
        } else {
            sanaEnElHilo = hilo.ejecutar([](BaseDatos& d) { return ServicioRespaldos(d).danos().isEmpty(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QElapsedTimer esperaVenta;
        esperaVenta.start();
        vender();
        const double ms = static_cast<double>(esperaVenta.nsecsElapsed()) / 1e6;
        const bool bien = aparte ? sana.get() : sanaEnElHilo.result();
        if (!bien) {
            state.SkipWithError("la revisión halló daños");
            break;
        }
        revision += static_cast<double>(reloj.nsecsElapsed()) / 1e6;
        espera += ms;
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["espera_venta_ms"] = benchmark::Counter(espera, benchmark::Counter::kAvgIterations);
    state.counters["revision_ms"] = benchmark::Counter(revision, benchmark::Counter::kAvgIterations);
    state.counters["archivo_mb"] = static_cast<double>(QFileInfo(ruta).size()) / 1e6;
}
BENCHMARK(BM_VentaDuranteLaRevision)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(1);

} // namespace

BENCHMARK_MAIN();
