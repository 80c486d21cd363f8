// Product look-ups of the sale screen over a catalogue of 50,000 products: the exact barcode a scanner reads and
// the text search typed by the cashier (name or category contains the text, first 30 by name); and the name
// suggestions of a big shop, 200,000 products, for a three-letter text and for two words (first 8 by name).
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "servicios/catalogo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pos;

namespace {

constexpr int kProductos = 50'000;
constexpr int kProductosTiendaGrande = 200'000;

QString codigoDe(int i) {
    return QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0'));
}

// One database file filled once for every benchmark of the run.
struct Catalogo {
    QTemporaryDir dir;
    std::unique_ptr<db::BaseDatos> datos;

    explicit Catalogo(int productos = kProductos) {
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
        const QString ahora = fechaHoraIso(relojDelSistema());
        datos->transaccion([&] {
            for (int i = 0; i < productos; ++i) {
                datos->productos().insertar(db::ProductosCompanion{
                    .id = nuevoId(),
                    .codigoBarras = codigoDe(i),
                    .nombre = tipos[i % tipos.size()] + QLatin1Char(' ') + marcas[(i / 7) % marcas.size()] +
                              QStringLiteral(" %1 g").arg(50 + (i * 37) % 2000),
                    .precio = 500 + (i * 13) % 9000,
                    .categoria = categorias[i % categorias.size()],
                    .activo = i % 50 != 0,
                    .actualizadoEn = ahora});
            }
        });
    }
};

Catalogo& catalogo() {
    static Catalogo c;
    return c;
}

Catalogo& tiendaGrande() {
    static Catalogo c(kProductosTiendaGrande);
    return c;
}

void BM_BuscarPorCodigo(benchmark::State& state) {
    ServicioCatalogo servicio(*catalogo().datos);
    int i = 0;
    for (auto _ : state) {
        auto p = servicio.buscarPorCodigo(codigoDe((i * 7919) % kProductos));
        if (!p) {
            state.SkipWithError("código no encontrado");
            break;
        }
        benchmark::DoNotOptimize(p);
        ++i;
    }
}
BENCHMARK(BM_BuscarPorCodigo)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The texts: one that many products share, one that only a few hold, one that none holds, and the empty text
// (the first 30 active products by name).
const char* const kTextos[] = {"leche", "jamón fud 1", "xyz", ""};

void BM_Buscar(benchmark::State& state) {
    ServicioCatalogo servicio(*catalogo().datos);
    const QString texto = QString::fromUtf8(kTextos[state.range(0)]);
    state.SetLabel(QStringLiteral("\"%1\"").arg(texto).toStdString());
    for (auto _ : state) {
        auto r = servicio.buscar(texto);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Buscar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// What the cashier types for a suggestion: three letters, two words, a text no name holds, and two letters (too short
// for the name index: every name is read).
const char* const kSugerencias[] = {"lec", "jamón fud", "xyz", "le"};

void BM_SugerenciasTiendaGrande(benchmark::State& state) {
    ServicioCatalogo servicio(*tiendaGrande().datos);
    const QString texto = QString::fromUtf8(kSugerencias[state.range(0)]);
    state.SetLabel(QStringLiteral("\"%1\"").arg(texto).toStdString());
    for (auto _ : state) {
        auto r = servicio.buscar(texto, 8);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SugerenciasTiendaGrande)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
