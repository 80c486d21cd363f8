// Searches that ignore accents and case, over a big shop: the name search of 200,000 products (first 8 by name, as the
// sale screen's suggestions ask) for texts typed without accents or in capitals, a text that no name holds, and two
// letters, too short for the name index (every name is folded and read); and the customer search over 20,000
// customers, which reads every one.
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pos;

namespace {

constexpr int kProductos = 200'000;
constexpr int kClientes = 20'000;

// One database file filled once for every benchmark of the run.
struct Tienda {
    QTemporaryDir dir;
    std::unique_ptr<db::BaseDatos> datos;

    Tienda() {
        datos = std::make_unique<db::BaseDatos>(dir.filePath(QStringLiteral("pos.sqlite")));
        const QStringList marcas{u"Lala"_s,       u"Bimbo"_s,   u"Sabritas"_s, u"Coca-Cola"_s, u"Herdez"_s,
                                 u"La Costeña"_s, u"Nestlé"_s,  u"Jumex"_s,    u"Gamesa"_s,    u"Maseca"_s,
                                 u"Knorr"_s,      u"Colgate"_s, u"Zote"_s,     u"Fud"_s};
        const QStringList tipos{u"Leche entera"_s, u"Pan blanco"_s,   u"Papas"_s, u"Refresco"_s, u"Salsa verde"_s,
                                u"Chiles"_s,       u"Café soluble"_s, u"Jugo"_s,  u"Galletas"_s, u"Harina"_s,
                                u"Consomé"_s,      u"Pasta dental"_s, u"Jabón"_s, u"Jamón"_s,    u"Yogur"_s,
                                u"Atún"_s,         u"Frijoles"_s,     u"Arroz"_s, u"Aceite"_s,   u"Azúcar"_s,
                                u"Detergente"_s,   u"Servilletas"_s,  u"Cereal"_s};
        const QStringList categorias{u"Lácteos"_s,   u"Panadería"_s, u"Botanas"_s, u"Bebidas"_s,
                                     u"Abarrotes"_s, u"Limpieza"_s,  u"Higiene"_s, u"Salchichonería"_s};
        const QStringList nombres{u"María"_s, u"José"_s,   u"Lucía"_s,  u"Andrés"_s, u"Sofía"_s,
                                  u"Raúl"_s,  u"Mónica"_s, u"Héctor"_s, u"Inés"_s,   u"Ramón"_s};
        const QStringList apellidos{u"López"_s, u"Pérez"_s, u"Martínez"_s, u"Gómez"_s,     u"Hernández"_s,
                                    u"Núñez"_s, u"Díaz"_s,  u"Sánchez"_s,  u"Rodríguez"_s, u"Muñoz"_s};
        const QString ahora = fechaHoraIso(relojDelSistema());
        datos->transaccion([&] {
            for (int i = 0; i < kProductos; ++i) {
                datos->productos().insertar(db::ProductosCompanion{
                    .id = nuevoId(),
                    .codigoBarras = QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0')),
                    .nombre = tipos[i % tipos.size()] + QLatin1Char(' ') + marcas[(i / 7) % marcas.size()] +
                              QStringLiteral(" %1 g").arg(50 + (i * 37) % 2000),
                    .precio = 500 + (i * 13) % 9000,
                    .categoria = categorias[i % categorias.size()],
                    .activo = i % 50 != 0,
                    .actualizadoEn = ahora});
            }
            for (int i = 0; i < kClientes; ++i) {
                datos->clientes().insertar(db::ClientesCompanion{
                    .id = nuevoId(),
                    .nombre = nombres[i % nombres.size()] + QLatin1Char(' ') + apellidos[(i / 10) % apellidos.size()] +
                              QLatin1Char(' ') + apellidos[(i / 100) % apellidos.size()] + QStringLiteral(" %1").arg(i),
                    .telefono = QStringLiteral("55%1").arg(i, 8, 10, QLatin1Char('0')),
                    .actualizadoEn = ahora});
            }
        });
    }
};

Tienda& tienda() {
    static Tienda t;
    return t;
}

// Typed without accents, in capitals, with accents; a text no name holds; two letters that many names hold, and two
// that none does (the slowest: every folded name is read to the end).
const char* const kProductosTexto[] = {"jamon", "JAMÓN FUD", "cafe soluble", "xyz", "le", "qx"};

void BM_ProductosSinAcentos(benchmark::State& state) {
    ServicioCatalogo servicio(*tienda().datos);
    const QString texto = QString::fromUtf8(kProductosTexto[state.range(0)]);
    state.SetLabel(QStringLiteral("\"%1\"").arg(texto).toStdString());
    for (auto _ : state) {
        auto r = servicio.buscar(texto, 8);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ProductosSinAcentos)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

const char* const kClientesTexto[] = {"maria lopez", "NUÑEZ", "xyz"};

void BM_ClientesSinAcentos(benchmark::State& state) {
    ServicioClientes servicio(*tienda().datos);
    const QString texto = QString::fromUtf8(kClientesTexto[state.range(0)]);
    state.SetLabel(QStringLiteral("\"%1\"").arg(texto).toStdString());
    for (auto _ : state) {
        auto r = servicio.buscar(texto);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ClientesSinAcentos)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
