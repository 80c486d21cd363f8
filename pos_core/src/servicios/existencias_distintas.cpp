/*
 * Keeps a list of product ids as one comma-separated setting. Movement ids are resolved to their
 * products and merged into it, a count takes one product out, and a new link clears it. Names are
 * looked up at each reading, so the list itself holds ids only. Changes rewrite the whole text
 * from what was just read, hence the need for the caller's transaction.
 */
#include "servicios/existencias_distintas.h"

#include "db/base_datos.h"

namespace pos {

namespace {

const QString kClaveDistintas = QStringLiteral("existencias_distintas");
// Keeps the bound values of one statement bounded: 1,200 ids go out as 500, 500 and 200.
constexpr qsizetype kDistintasPorSentencia = 500;

// A missing setting gives an empty list; without SkipEmptyParts the empty text would split into
// one blank id.
QStringList leerDistintas(db::BaseDatos& datos) {
    return datos.leerConfig(kClaveDistintas).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void guardarDistintas(db::BaseDatos& datos, const QStringList& productos) {
    datos.guardarConfig(kClaveDistintas,
                        productos.isEmpty() ? std::nullopt : std::optional(productos.join(QLatin1Char(','))));
}

// For 3 it gives "?, ?, ?"; the loops that call it never pass 0.
QString marcasDistintas(qsizetype n) {
    QStringList r;
    r.fill(QStringLiteral("?"), n);
    return r.join(QStringLiteral(", "));
}

} // namespace

void anotarExistenciasNoTomadas(db::BaseDatos& datos, const QStringList& movimientoIds) {
    if (movimientoIds.isEmpty()) {
        return;
    }
    QStringList productos = leerDistintas(datos);
    for (qsizetype desde = 0; desde < movimientoIds.size(); desde += kDistintasPorSentencia) {
        const QStringList trozo = movimientoIds.mid(desde, kDistintasPorSentencia);
        db::Parametros valores;
        for (const QString& id : trozo) {
            valores.emplace_back(id);
        }
        for (const auto& f : datos.seleccionar(QStringLiteral("SELECT DISTINCT producto_id FROM movimientos WHERE "
                                                              "id IN (") +
                                                   marcasDistintas(trozo.size()) + QLatin1Char(')'),
                                               valores)) {
            const QString producto = f.texto(QStringLiteral("producto_id"));
            // DISTINCT only covers one chunk; this check also drops repeats from other chunks and
            // from the stored list.
            if (!productos.contains(producto)) {
                productos << producto;
            }
        }
    }
    guardarDistintas(datos, productos);
}

QStringList productosConExistenciaDistinta(db::BaseDatos& datos) {
    const QStringList productos = leerDistintas(datos);
    QStringList nombres;
    for (qsizetype desde = 0; desde < productos.size(); desde += kDistintasPorSentencia) {
        const QStringList trozo = productos.mid(desde, kDistintasPorSentencia);
        db::Parametros valores;
        for (const QString& id : trozo) {
            valores.emplace_back(id);
        }
        for (const auto& f : datos.seleccionar(QStringLiteral("SELECT nombre FROM productos WHERE id IN (") +
                                                   marcasDistintas(trozo.size()) + QLatin1Char(')'),
                                               valores)) {
            nombres << f.texto(QStringLiteral("nombre"));
        }
    }
    nombres.sort(Qt::CaseInsensitive);
    // Products sharing a name show once, so there may be fewer names than ids; "Agua" and "agua"
    // both stay, as this comparison is case-sensitive.
    nombres.removeDuplicates();
    return nombres;
}

void existenciaContada(db::BaseDatos& datos, const QString& productoId) {
    QStringList productos = leerDistintas(datos);
    // A count of a product not in the list writes nothing.
    if (productos.removeAll(productoId) > 0) {
        guardarDistintas(datos, productos);
    }
}

void olvidarExistenciasDistintas(db::BaseDatos& datos) {
    if (datos.leerConfig(kClaveDistintas)) {
        datos.guardarConfig(kClaveDistintas, std::nullopt);
    }
}

} // namespace pos
