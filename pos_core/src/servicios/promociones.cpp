/*
 * Stores promotions with the products and models they apply to, and turns the active ones into
 * rules that give a sale its discounts. Creating one validates the request, then writes the
 * promotion row and one row for each target in a single transaction. For a sale, the rules are
 * rebuilt from those two tables, the sale's products are loaded for their price and model, and
 * `aplicarPromociones` works out the discounts. Week days travel as comma-separated text, so the
 * function that writes them and the one that reads them must agree on the format.
 */
#include "servicios/promociones.h"

#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_promociones.h"
#include "dominio/ids.h"

#include <QHash>
#include <QRegularExpression>

namespace pos {

using db::PromocionesTable;
using db::PromocionProductosTable;

namespace {

// The set iterates in ascending order, so {5, 1, 3} is stored as "1,3,5". An empty set is stored
// as no text, which `leerDias` turns back into an empty set, meaning every day.
std::optional<QString> textoDias(const std::set<int>& dias) {
    if (dias.empty()) {
        return std::nullopt;
    }
    QStringList piezas;
    for (int d : dias) {
        piezas << QString::number(d);
    }
    return piezas.join(QLatin1Char(','));
}

// The week days of a stored text; none when a piece is not a whole number.
std::optional<QSet<int>> leerDias(const std::optional<QString>& texto) {
    QSet<int> dias;
    // Absent text gives an empty set, which is a valid answer and differs from none: "1,,3" gives
    // {1, 3}, while "1,x" gives none and makes `reglas` skip the promotion. The range 1 to 7 is
    // not checked here, only in `validar`.
    for (const auto& pieza : texto.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int d = pieza.toInt(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        dias.insert(d);
    }
    return dias;
}

// Never returns, so code after a failed check can rely on it, as `validar` does when it
// dereferences `tipo`.
[[noreturn]] void fallar(const QString& mensaje) {
    throw ErrorArgumento(mensaje);
}

// Throws at the first rule broken, so the order of the checks decides which message the user sees.
// `nombre` must arrive trimmed, or a name made of spaces would pass as not empty.
void validar(const NuevaPromocion& p, const QString& nombre) {
    if (nombre.isEmpty()) {
        fallar(QStringLiteral("La promoción necesita nombre"));
    }
    if (p.productos.isEmpty() && p.grupos.isEmpty()) {
        fallar(QStringLiteral("Elige los productos de la promoción"));
    }
    const auto tipo = db::desdeCodigo<db::TipoPromocion>(p.tipo);
    if (!tipo) {
        fallar(QStringLiteral("Tipo de promoción desconocido: ") + p.tipo);
    }
    switch (*tipo) {
    case db::TipoPromocion::paquete:
        // With n=3, m can be 1 or 2; m=3 is refused.
        if (p.n < 2 || p.m < 1 || p.m >= p.n) {
            fallar(QStringLiteral("Paquete: n de 2 en adelante y m menor que n (3×2: n=3, m=1)"));
        }
        if (p.porcentajePb < 1 || p.porcentajePb > 10000) {
            fallar(QStringLiteral("Paquete: descuento de 1 % a 100 %"));
        }
        break;
    case db::TipoPromocion::mayoreo:
        if (p.cantidadMinima < 1 || p.precio < 1) {
            fallar(QStringLiteral("Mayoreo: indica cantidad mínima y precio"));
        }
        break;
    case db::TipoPromocion::porcentaje:
        // In basis points, the limit of 9999 keeps out a full 100 % discount, which a `paquete`
        // may give with 10000.
        if (p.porcentajePb < 1 || p.porcentajePb > 9999) {
            fallar(QStringLiteral("Porcentaje: de 1 % a 99 %"));
        }
        break;
    }
    if ((p.desde && !esFechaIso(*p.desde)) || (p.hasta && !esFechaIso(*p.hasta))) {
        fallar(QStringLiteral("Fechas en formato AAAA-MM-DD"));
    }
    // Comparing as text gives date order only because the check above has already forced the
    // fixed-width form. Equal dates pass and make a promotion of a single day.
    if (p.desde && p.hasta && *p.hasta < *p.desde) {
        fallar(QStringLiteral("La vigencia termina antes de empezar"));
    }
    // The set is sorted, so testing its smallest and largest values covers the rest. The empty
    // test must come first, because an empty set has no first element to read.
    if (!p.diasSemana.empty() && (*p.diasSemana.begin() < 1 || *p.diasSemana.rbegin() > 7)) {
        fallar(QStringLiteral("Días de la semana del 1 (lunes) al 7 (domingo)"));
    }
}

} // namespace

bool esFechaIso(const QString& texto) {
    // Built once and shared by later calls. The anchored pattern must match the whole text, so
    // "2025-01-01T10:00" is refused, while "2025-02-31" passes.
    static const QRegularExpression forma(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    return forma.match(texto).hasMatch();
}

db::Promocion ServicioPromociones::crear(const Sesion& sesion, const NuevaPromocion& nueva) {
    sesion.exigir(Permiso::administrarCatalogo);
    const QString nombre = nueva.nombre.trimmed();
    // Permission and validation come before the transaction, so a refused promotion leaves no
    // rows.
    validar(nueva, nombre);
    return m_datos.transaccion([&] {
        // The row returned supplies the id that the target rows below refer to.
        const auto promocion = m_datos.promociones().insertarDevolviendo(
            db::PromocionesCompanion{.id = nuevoId(),
                                     .nombre = nombre,
                                     .tipo = nueva.tipo,
                                     .n = nueva.n,
                                     .m = nueva.m,
                                     .porcentajePb = nueva.porcentajePb,
                                     .cantidadMinima = nueva.cantidadMinima,
                                     .precio = nueva.precio,
                                     .desde = nueva.desde,
                                     .hasta = nueva.hasta,
                                     .diasSemana = textoDias(nueva.diasSemana),
                                     .actualizadoEn = fechaHoraIso(m_reloj())});
        // Products first, then models; each id once, in the order given.
        const auto insertarDestinos = [&](const QStringList& ids, bool sonGrupos) {
            // Local to each call, so repeats are dropped within one list: {A, B, A} writes two
            // rows.
            QSet<QString> vistos;
            for (const auto& id : ids) {
                if (vistos.contains(id)) {
                    continue;
                }
                vistos.insert(id);
                // Each row fills either `grupoId` or `productoId`, never both; `reglas` relies on
                // the filled column to tell the two kinds of target apart.
                db::PromocionProductosCompanion fila{.id = nuevoId(), .promocionId = promocion.id};
                (sonGrupos ? fila.grupoId : fila.productoId) = id;
                m_datos.promocionProductos().insertar(fila);
            }
        };
        insertarDestinos(nueva.productos, false);
        insertarDestinos(nueva.grupos, true);
        return promocion;
    });
}

void ServicioPromociones::activar(const Sesion& sesion, const QString& id, bool activo) {
    sesion.exigir(Permiso::administrarCatalogo);
    m_datos.promociones().actualizar(
        db::PromocionesCompanion{.activo = activo, .actualizadoEn = fechaHoraIso(m_reloj())},
        db::igual(PromocionesTable::c::id, id));
}

std::vector<db::Promocion> ServicioPromociones::todas() {
    return m_datos.promociones().lista(db::deEstaTienda(PromocionesTable::c::id),
                                       {db::asc(PromocionesTable::c::nombre)});
}

// Dates and week days are not compared with the clock here: a promotion that is on but out of its
// period still gives a rule, and the period goes along in it.
std::vector<ReglaPromocion> ServicioPromociones::reglas() {
    // No ordering: the table's own order is the one the engine keeps between candidates worth the same.
    const auto promociones = m_datos.promociones().lista(db::igual(PromocionesTable::c::activo, true) &&
                                                         db::deEstaTienda(PromocionesTable::c::id));
    std::vector<ReglaPromocion> reglas;
    // With no active promotions there are no ids to look up, so the second query is skipped.
    if (promociones.empty()) {
        return reglas;
    }
    db::Parametros ids;
    for (const auto& p : promociones) {
        ids.emplace_back(p.id);
    }
    QHash<QString, QSet<QString>> productos;
    QHash<QString, QSet<QString>> grupos;
    // One query brings the targets of all the active promotions, which are then grouped by
    // promotion id in memory.
    for (const auto& fila : m_datos.promocionProductos().lista(db::en(PromocionProductosTable::c::promocionId, ids))) {
        if (fila.productoId) {
            productos[fila.promocionId].insert(*fila.productoId);
        }
        if (fila.grupoId) {
            grupos[fila.promocionId].insert(*fila.grupoId);
        }
    }
    for (const auto& p : promociones) {
        // Week days that cannot be read would make every sale fail: that promotion alone is left out. Dates in
        // another form are kept as they are: the engine only compares them as text.
        const auto dias = leerDias(p.diasSemana);
        if (!dias) {
            continue;
        }
        // `value` gives an empty set when a promotion has no targets of that kind, without adding
        // an entry to the hash.
        reglas.push_back(ReglaPromocion{.id = p.id,
                                        .nombre = p.nombre,
                                        .tipo = p.tipo,
                                        .n = p.n,
                                        .m = p.m,
                                        .porcentajePb = static_cast<int>(p.porcentajePb),
                                        .cantidadMinima = p.cantidadMinima,
                                        .precio = p.precio,
                                        .productos = productos.value(p.id),
                                        .grupos = grupos.value(p.id),
                                        .desde = p.desde,
                                        .hasta = p.hasta,
                                        .diasSemana = *dias});
    }
    return reglas;
}

// Gives no discounts when the sale is empty or no rule exists, in the latter case before reading
// any product.
std::map<int, DescuentoPromocion> ServicioPromociones::calcular(const std::vector<std::pair<qint64, QString>>& items,
                                                                Instante momento) {
    if (items.empty()) {
        return {};
    }
    const auto rs = reglas();
    if (rs.empty()) {
        return {};
    }
    db::Parametros ids;
    // Removes repeats from the query only; the sale's lines are not merged. Items (1000, A) and
    // (500, A) look up A once but still become two lines, at positions 0 and 1.
    QSet<QString> vistos;
    for (const auto& [cantidad, productoId] : items) {
        if (!vistos.contains(productoId)) {
            vistos.insert(productoId);
            ids.emplace_back(productoId);
        }
    }
    QHash<QString, db::Producto> productos;
    for (auto& p : m_datos.productos().lista(db::en(db::ProductosTable::c::id, ids))) {
        productos.insert(p.id, std::move(p));
    }
    std::vector<LineaPromocion> lineas;
    lineas.reserve(items.size());
    // Adds exactly one line per item, in the same order. Skipping or sorting items here would
    // shift the positions that key the result and put discounts on the wrong lines.
    for (const auto& [cantidad, productoId] : items) {
        const auto it = productos.constFind(productoId);
        // A product that no longer exists still takes part, with no price and no model.
        lineas.push_back(LineaPromocion{.productoId = productoId,
                                        .grupoId = it != productos.constEnd() ? it->grupoId : std::nullopt,
                                        .cantidad = cantidad,
                                        .precio = it != productos.constEnd() ? it->precio : 0});
    }
    return aplicarPromociones(lineas, rs, momento);
}

std::map<int, DescuentoPromocion> ServicioPromociones::calcular(const std::vector<std::pair<qint64, QString>>& items) {
    // The clock is read once, so the whole sale is judged at the same moment.
    return calcular(items, m_reloj());
}

} // namespace pos
