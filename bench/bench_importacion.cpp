// Importing a product CSV of 100,000 rows (name, price, barcode, cost, VAT, unit, opening stock) into a new till on
// disk; and the same import run step by step on the till's database thread while a cashier records a sale every
// 20 ms, measuring how long each sale waits for its answer ("espera"), how long each step held the thread ("paso")
// and each sale's own time on it ("venta").
#include "caja_bench.h"
#include "catalogo/importacion.h"
#include "db/hilo_base_datos.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/dispositivo.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace pos;
using namespace pos::db;

namespace {

QString csvDe(int filas) {
    const QStringList tipos{QStringLiteral("Leche entera"), QStringLiteral("Pan blanco"),  QStringLiteral("Papas"),
                            QStringLiteral("Refresco"),     QStringLiteral("Salsa verde"), QStringLiteral("Jabón")};
    QString texto = QStringLiteral("Nombre,Precio,Código,Costo,IVA,Unidad,Existencia\n");
    texto.reserve(filas * 64);
    for (int i = 0; i < filas; ++i) {
        texto += QStringLiteral("%1 %2 g,%3.50,750%4,%5.20,16%,pza,%6\n")
                     .arg(tipos[i % tipos.size()])
                     .arg(50 + (i * 37) % 2000)
                     .arg(5 + i % 90)
                     .arg(i, 10, 10, QLatin1Char('0'))
                     .arg(3 + i % 60)
                     .arg(i % 4 == 0 ? 0 : 1 + i % 30);
    }
    return texto;
}

// A new till: its device, an owner with an open shift and one product in stock to sell.
struct Caja : CajaBench {
    QString producto;

    Caja() {
        producto = nuevoId();
        db->transaccion([&] {
            db->productos().insertar(ProductosCompanion{.id = producto,
                                                        .nombre = QStringLiteral("Coca"),
                                                        .precio = qint64{1800},
                                                        .actualizadoEn = CajaBench::kAhora});
            ServicioInventario(*db).registrar(1'000'000'000, producto, TipoMovimiento::inicial);
        });
    }
};

void BM_Importar(benchmark::State& state) {
    const int filas = static_cast<int>(state.range(0));
    const QString texto = csvDe(filas);
    for (auto _ : state) {
        state.PauseTiming();
        auto caja = std::make_unique<Caja>();
        state.ResumeTiming();
        const auto r = importarProductos(*caja->db, caja->sesion, texto, false);
        if (r.creados != filas) {
            state.SkipWithError("no se crearon todas las filas");
        }
        state.PauseTiming();
        caja.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * filas);
}
BENCHMARK(BM_Importar)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The import on the database thread, one step per job, each submitted once the one before it answered (as the
// screen does); meanwhile another thread submits a sale every 20 ms and times its wait.
void BM_VentasDuranteUnaImportacion(benchmark::State& state) {
    const int filas = static_cast<int>(state.range(0));
    const QString texto = csvDe(filas);
    std::vector<double> esperas;
    std::vector<double> pasos;
    std::vector<double> ventas;
    const auto ms = [](const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; };
    for (auto _ : state) {
        state.PauseTiming();
        auto caja = std::make_unique<Caja>();
        Caja& c = *caja;
        HiloBaseDatos hilo(std::move(c.db));
        ImportacionProductos importacion(c.sesion, texto, false);
        std::atomic<bool> fin{false};
        std::thread cajero([&] {
            const std::vector<ItemVenta> items{{.productoId = c.producto, .cantidad = 1000}};
            const std::vector<PagoIngresado> pagos{{QStringLiteral("efectivo"), 2000}};
            while (!fin) {
                const auto antes = std::chrono::steady_clock::now();
                hilo.ejecutar([&](BaseDatos& d) {
                        QElapsedTimer propia;
                        propia.start();
                        ServicioVentas(d).registrar(items, std::nullopt, pagos, std::nullopt, c.sesion);
                        ventas.push_back(ms(propia));
                    })
                    .waitForFinished();
                esperas.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        state.ResumeTiming();
        bool mas = true;
        while (mas) {
            auto paso = hilo.ejecutar([&](BaseDatos& d) {
                QElapsedTimer t;
                t.start();
                const bool sigue = importacion.avanzar(d);
                pasos.push_back(ms(t));
                return sigue;
            });
            mas = paso.result();
        }
        state.PauseTiming();
        fin = true;
        cajero.join();
        if (importacion.resultado().creados != filas) {
            state.SkipWithError("no se crearon todas las filas");
        }
        hilo.detener();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * filas);
    const auto contar = [&](std::vector<double>& v, const std::string& nombre, bool mediana) {
        if (v.empty()) {
            return;
        }
        std::sort(v.begin(), v.end());
        if (mediana) {
            state.counters[nombre + "_mediana_ms"] = v[v.size() / 2];
        }
        state.counters[nombre + "_p99_ms"] = v[v.size() * 99 / 100];
        state.counters[nombre + "_max_ms"] = v.back();
    };
    state.counters["ventas"] = static_cast<double>(esperas.size());
    contar(esperas, "espera", true);
    // How long each step held the database thread, and each sale's own time there.
    contar(pasos, "paso", false);
    contar(ventas, "venta", false);
}
BENCHMARK(BM_VentasDuranteUnaImportacion)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
