// Loading the base catalogue at start-up: a CSV of 50,000 entries (made here, every column filled) read and
// written into catalogo_base in one transaction, replacing what the table held.
#include "catalogo/catalogo_base.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pos;

namespace {

// Times cargar on a CSV generated in memory, so reading a file is not part of the figure.
// csvDeCatalogo builds the text once per call of the benchmark, and the iterations reload it into
// the same database. Clearing the stored version before each load is what makes cargar do the work
// again.
constexpr int kEntradas = 50'000;

QString csvDeCatalogo() {
    const QStringList marcas{u"Lala"_s,       u"Bimbo"_s,  u"Sabritas"_s, u"Herdez"_s,
                             u"La Costeña"_s, u"Nestlé"_s, u"Jumex"_s,    u"Gamesa"_s};
    // One name holds a comma and another holds quotes, so the reader has to handle quoted fields.
    const QStringList tipos{u"Leche entera"_s,         u"Pan blanco"_s,   u"Papas, sal y limón"_s, u"Salsa verde"_s,
                            u"Chiles \"jalapeños\""_s, u"Café soluble"_s, u"Jugo de mango"_s,      u"Galletas"_s};
    QString csv = u"codigo,nombre,marca,contenido,categoria,iva_sugerido,imagen\n"_s;
    csv.reserve(kEntradas * 110);
    for (int i = 0; i < kEntradas; ++i) {
        const QString codigo = QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0'));
        QString nombre = tipos[i % tipos.size()] + QStringLiteral(" %1").arg(i);
        // Inner quotes are doubled before the field is wrapped in its own.
        nombre.replace(u"\""_s, u"\"\""_s);
        // For i = 12 the row is 7500000000012,"Chiles ""jalapeños"" 12",La Costeña,62
        // g,Abarrotes,0,750/000/front_es.4.400.jpg.
        csv += codigo + u",\""_s + nombre + u"\","_s + marcas[(i / 3) % marcas.size()] +
               QStringLiteral(",%1 g,Abarrotes,%2,").arg(50 + i % 950).arg(i % 4 == 0 ? u"0"_s : u"16"_s) +
               codigo.left(3) + QLatin1Char('/') + codigo.mid(3, 3) + u"/front_es.4.400.jpg\n"_s;
    }
    return csv;
}

void BM_CargarCatalogoBase(benchmark::State& state) {
    QTemporaryDir dir;
    db::BaseDatos datos(dir.filePath(QStringLiteral("pos.sqlite")));
    ServicioCatalogoBase servicio(datos);
    const QString csv = csvDeCatalogo();
    for (auto _ : state) {
        state.PauseTiming();
        datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt); // a new asset: the next start reloads
        state.ResumeTiming();
        const qint64 n = servicio.cargar(csv);
        // A partial or skipped load would give a misleadingly short time, so the run is marked as
        // failed.
        if (n != kEntradas) {
            state.SkipWithError("el catálogo no quedó completo");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}
BENCHMARK(BM_CargarCatalogoBase)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
