/*
 * Reads the reports from the database and turns their rows into CSV. Each report taken for a
 * session demands the permission to see reports before it reads anything; the csv functions only
 * format rows already obtained. Sales, products sold and sales taxes come from the summary tables
 * when resumenUtil allows it, and otherwise from the sales and their lines. The two ways are
 * written to give the same order of cashiers, forms and products, so a change to one usually needs
 * its match in the other. Stock comes from the inventory ledger held in m_inventario.
 */
#include "reportes/reportes.h"

#include "db/caches.h"
#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_compras.h"
#include "db/tablas_inventario.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "reportes/csv.h"
#include "servicios/folios.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace pos {

using db::BitacoraTable;
using db::LotesTable;
using db::MovimientosTable;
using db::ProductosTable;
using db::TurnosTable;
using db::VentaLineasTable;
using db::VentasTable;

namespace {

// The cost of one sale line, summed in the database so that a year of lines never leaves it row by row.
const QString kCostoLinea = db::sqlCostoLinea(QStringLiteral("l"));

// The lines of the period's paid sales, joined to their sale: no list of sale ids ever reaches the database.
const QString kLineasPagadas = QStringLiteral(" FROM venta_lineas l JOIN ventas v ON v.id = l.venta_id "
                                              "WHERE v.fecha >= ? AND v.fecha < ? AND v.estado = ?");

// The forms of the paid sales of a span with the date of the first sale that used each one and, SQLite taking the
// bare p.rowid from the row holding the minimum, that payment's row: the order in which the forms were first met.
const QString kFormasEnOrden =
    QStringLiteral("SELECT p.forma AS forma, SUM(p.monto) AS monto, MIN(v.fecha) AS primera, p.rowid AS orden "
                   "FROM pagos p JOIN ventas v ON v.id = p.venta_id "
                   "WHERE v.fecha >= ? AND v.fecha < ? AND v.estado = ? GROUP BY p.forma");

// The rows of a table with those row numbers, by row number, in one query whatever their number.
template <class T>
std::unordered_map<qint64, typename T::TipoFila> filasPorNumero(db::BaseDatos& datos, const QSet<qint64>& numeros) {
    // Keyed by row number, so callers look rows up in their own order; the order in which the
    // database returns them does not matter. An empty set is answered without a query.
    std::unordered_map<qint64, typename T::TipoFila> r;
    if (numeros.isEmpty()) {
        return r;
    }
    // The numbers travel as one JSON array in a single parameter: 4 and 9 become "[4,9]", which
    // json_each opens into rows. The statement therefore keeps the same text for any count and
    // does not meet the limit on bound parameters.
    QStringList lista;
    lista.reserve(numeros.size());
    for (const qint64 n : numeros) {
        lista << QString::number(n);
    }
    // The row number goes last, so that the table's columns keep the places its reader looks at first.
    datos.conexion().consultar(
        QStringLiteral("SELECT *, rowid FROM \"") + QString::fromUtf8(T::kTabla) +
            QStringLiteral("\" WHERE rowid IN (SELECT value FROM json_each(?))"),
        {QLatin1Char('[') + lista.join(QLatin1Char(',')) + QLatin1Char(']')},
        [&](const db::FilaResultado& f) { r.emplace(f.valor(f.columnas() - 1).aEntero(), db::TablaBd<T>::leer(f)); });
    return r;
}

QString pagada() {
    return db::codigo(db::EstadoVenta::pagada);
}

// An absent id and an id with no entry among the names give the same substitute text, which the
// caller chooses.
QString nombreO(const QHash<QString, QString>& nombres, const std::optional<QString>& id, const QString& faltante) {
    if (!id) {
        return faltante;
    }
    const auto it = nombres.constFind(*id);
    return it == nombres.constEnd() ? faltante : it.value();
}

} // namespace

// The margin over the subtotal in ten-thousandths: a subtotal of 20000 with a cost of 15000 gives
// 5000 * 10000 / 20000 = 2500, that is 25 %. It is negative when the cost exceeds the subtotal,
// and a subtotal of 0 gives 0 instead of a division by zero.
qint64 ResumenVentas::margenPb() const {
    return subtotal == 0 ? 0 : dividirRedondeando((subtotal - costo) * 10000, subtotal);
}

// A period without tickets has an average of 0, which also keeps the divisor from being zero.
qint64 ResumenVentas::promedio() const {
    return tickets == 0 ? 0 : dividirRedondeando(total, tickets);
}

// Stock at zero or below is worth 0, so a product with a negative balance does not take value away
// from the others when the values are added up. valorVenta follows the same rule.
qint64 ExistenciaValorizada::valorCosto() const {
    return existencia < 1 ? 0 : importePorCantidad(producto.costo, existencia);
}

qint64 ExistenciaValorizada::valorVenta() const {
    return existencia < 1 ? 0 : importePorCantidad(producto.precio, existencia);
}

// A stored date that cannot be read is shown as it stands, so the register line keeps whatever was
// recorded.
QString RenglonAntibiotico::fecha() const {
    const auto instante = leerFechaHoraIso(venta.fecha);
    if (!instante) {
        return venta.fecha;
    }
    return fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The ledger is given m_reloj and not the parameter, which has been moved from by then. Members
// are initialised in the order of their declaration, so m_reloj has to stay declared before
// m_inventario.
ServicioReportes::ServicioReportes(db::BaseDatos& datos, Reloj reloj)
    : m_datos(datos), m_reloj(std::move(reloj)), m_inventario(datos, m_reloj) {}

// The whole table is read, without a filter, so that old records can still be matched to any user
// who has a row in it.
QHash<QString, QString> ServicioReportes::nombresUsuarios() {
    QHash<QString, QString> nombres;
    for (const auto& f : m_datos.seleccionar(QStringLiteral("SELECT id, nombre FROM usuarios"))) {
        nombres.insert(f.valor(0).aTexto(), f.valor(1).aTexto());
    }
    return nombres;
}

// Both sources leave the user id in the cajero field and list the cashiers in the order first met.
// The ids are replaced by names here, with "?" for one that has no user. The sort by total has to
// be stable, since cashiers with equal totals keep that first-met order.
ResumenVentas ServicioReportes::ventas(const Sesion& sesion, const Periodo& periodo) {
    sesion.exigir(Permiso::verReportes);
    ResumenVentas r = resumenUtil() ? ventasDelResumen(periodo) : ventasDeLasVentas(periodo);
    const auto nombres = nombresUsuarios();
    for (auto& c : r.porCajero) {
        c.cajero = nombreO(nombres, c.cajero, QStringLiteral("?"));
    }
    std::stable_sort(r.porCajero.begin(), r.porCajero.end(),
                     [](const VentasCajero& a, const VentasCajero& b) { return a.total > b.total; });
    return r;
}

// Asked again on each report, so one that runs while the summary is not ready reads the sales
// themselves.
bool ServicioReportes::resumenUtil() {
    return m_usarResumen && db::cacheLista(m_datos.conexion(), db::kCacheResumenVentas);
}

// Adds up the daily summary rows, one pass for totals, days and cashiers. The summary does not
// hold the order of the sales within a day, so that order is read from the sales and payments, and
// only for the days on which it is needed.
ResumenVentas ServicioReportes::ventasDelResumen(const Periodo& periodo) {
    ResumenVentas r;
    // Maps each day's text to its place in porDia. Every day of the period gets its entry
    // beforehand, so a day without sales is reported with zeros rather than left out.
    QHash<QString, size_t> indiceDia;
    for (QDate d = periodo.primerDia(); d <= periodo.ultimoDia(); d = d.addDays(1)) {
        indiceDia.insert(fechaIso(d), r.porDia.size());
        r.porDia.push_back({fechaIso(d), 0, 0});
    }
    struct Cajero {
        qint64 tickets = 0;
        qint64 total = 0;
        QString primerDia;
    };
    QHash<QString, Cajero> cajeros;
    const QString primero = fechaIso(periodo.primerDia());
    const QString ultimo = fechaIso(periodo.ultimoDia());
    m_datos.conexion().consultar(
        QStringLiteral("SELECT dia, usuario_id, tickets, total, subtotal, descuento, costo, canceladas, "
                       "total_canceladas FROM resumen_ventas_dia WHERE dia >= ? AND dia <= ? ORDER BY dia"),
        {primero, ultimo}, [&](const db::FilaResultado& f) {
            const QString dia = f.valor(0).aTexto();
            const qint64 tickets = f.valor(2).aEntero();
            const qint64 total = f.valor(3).aEntero();
            r.tickets += tickets;
            r.total += total;
            r.subtotal += f.valor(4).aEntero();
            r.descuento += f.valor(5).aEntero();
            r.costo += f.valor(6).aEntero();
            r.canceladas += f.valor(7).aEntero();
            r.totalCanceladas += f.valor(8).aEntero();
            // A row may hold cancelled sales and no tickets. It still counts in the totals above,
            // but it must not create a cashier or a first day, because ventasDeLasVentas creates
            // cashiers from paid sales alone.
            if (tickets > 0) {
                Cajero& c = cajeros[f.valor(1).aTexto()];
                c.tickets += tickets;
                c.total += total;
                // The rows arrive by day, so the first one with tickets gives the cashier's
                // earliest day, and later ones leave it alone.
                if (c.primerDia.isEmpty()) {
                    c.primerDia = dia;
                }
                if (const auto it = indiceDia.constFind(dia); it != indiceDia.constEnd()) {
                    r.porDia[it.value()].tickets += tickets;
                    r.porDia[it.value()].total += total;
                }
            }
        });

    // Cashiers in the order first met, as the sales give it: by the day of each one's first sale, and within that
    // day by that day's sales in order.
    const QString pagadaSql = pagada();
    // The stored timestamps of the midnights that open and close a local day, the second one
    // exclusive. Where local time is six hours behind UTC, 2024-05-17 runs from
    // "2024-05-17T06:00:00.000Z" to "2024-05-18T06:00:00.000Z". The calendar day is added before
    // the midnight is taken, so a day of 23 or 25 hours is still covered whole.
    const auto limitesDe = [](const QString& dia) {
        const QDate d = QDate::fromString(dia, Qt::ISODate);
        return std::make_pair(fechaHoraIso(instanteDe(d.startOfDay(Qt::LocalTime))),
                              fechaHoraIso(instanteDe(d.addDays(1).startOfDay(Qt::LocalTime))));
    };
    // Dates written as year, month and day sort as text in calendar order, so walking this map
    // visits the first days in order. Within one day the list follows the hash and has no
    // meaningful order yet.
    std::map<QString, QStringList> porPrimerDia;
    for (auto it = cajeros.cbegin(); it != cajeros.cend(); ++it) {
        porPrimerDia[it->primerDia] << it.key();
    }
    for (const auto& [dia, usuarios] : porPrimerDia) {
        const auto [desde, hasta] = limitesDe(dia);
        QStringList enOrden;
        // A cashier who is alone on that first day needs no query to be placed. Otherwise the
        // day's paid sales are read in order.
        if (usuarios.size() == 1) {
            enOrden = usuarios;
        } else {
            for (const auto& f : m_datos.seleccionar(
                     QStringLiteral("SELECT usuario_id FROM ventas WHERE fecha >= ? AND fecha < ? AND estado = ? "
                                    "ORDER BY fecha, rowid"),
                     {desde, hasta, pagadaSql})) {
                const QString u = f.valor(0).aTexto();
                // Two kinds of sale are passed over: those of cashiers who had already sold on an
                // earlier day of the period, listed under that day, and the repeated sales of a
                // cashier already placed.
                if (usuarios.contains(u) && !enOrden.contains(u)) {
                    enOrden << u;
                }
            }
        }
        for (const auto& u : enOrden) {
            r.porCajero.push_back({u, cajeros.value(u).tickets, cajeros.value(u).total});
        }
    }

    // Forms in the order first met: by the date of their first sale, and within that sale by payment row, read from
    // the day each one was first met.
    struct Forma {
        // The amount and first day come from the summary. The last two fields, filled from the
        // payments of that first day, serve only to order the forms.
        qint64 monto = 0;
        QString primerDia;
        QString primera;
        qint64 orden = 0;
    };
    std::map<QString, Forma> formas;
    for (const auto& f : m_datos.seleccionar(
             QStringLiteral("SELECT forma, SUM(monto) AS monto, MIN(dia) AS primer_dia FROM "
                            "resumen_pagos_dia WHERE dia >= ? AND dia <= ? AND pagos > 0 GROUP BY forma"),
             {primero, ultimo})) {
        // The date and payment row start blank and are filled in by the loop below.
        formas[f.texto(QStringLiteral("forma"))] = {
            f.entero(QStringLiteral("monto")), f.texto(QStringLiteral("primer_dia")), {}, 0};
    }
    QSet<QString> diasLeidos;
    // Each distinct first day is queried once, and that one answer completes all the forms first
    // met on it. A later form with the same first day is therefore skipped.
    for (auto& [forma, datos] : formas) {
        if (diasLeidos.contains(datos.primerDia)) {
            continue;
        }
        diasLeidos.insert(datos.primerDia);
        const auto [desde, hasta] = limitesDe(datos.primerDia);
        for (const auto& f : m_datos.seleccionar(kFormasEnOrden, {desde, hasta, pagadaSql})) {
            auto it = formas.find(f.texto(QStringLiteral("forma")));
            // The day's answer also lists forms first used earlier, and those must keep the values
            // of their own first day. If cash was first met on the 1st and card on the 3rd, the
            // query for the 3rd returns both and only card is filled in.
            if (it != formas.end() && it->second.primerDia == datos.primerDia) {
                it->second.primera = f.texto(QStringLiteral("primera"));
                it->second.orden = f.entero(QStringLiteral("orden"));
            }
        }
    }
    // The pointers refer to entries of formas, which is not changed from here on, so they stay
    // valid through the sort and the loop after it.
    std::vector<std::pair<QString, const Forma*>> enOrden;
    for (const auto& [forma, datos] : formas) {
        enOrden.emplace_back(forma, &datos);
    }
    // Dates compare as stored text. Forms first met at the same date, as in a sale paid in two
    // forms, are told apart by the payment's row number.
    std::sort(enOrden.begin(), enOrden.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->primera, a.second->orden) < std::tie(b.second->primera, b.second->orden);
    });
    for (const auto& [forma, datos] : enOrden) {
        r.porForma.sumar(forma, datos->monto);
    }
    return r;
}

// Works from the sales themselves in one ordered pass, which fills the counts, days and cashiers.
// Forms and cost follow in queries of their own, because payments and lines are several per sale
// and joining them to that pass would repeat each sale's totals.
ResumenVentas ServicioReportes::ventasDeLasVentas(const Periodo& periodo) {
    const QString desde = periodo.isoDesde();
    const QString hasta = periodo.isoHasta();
    const QString estadoPagada = pagada();
    const QString estadoCancelada = db::codigo(db::EstadoVenta::cancelada);

    ResumenVentas r;
    // One entry per calendar day, and the stored text of the midnight that ends each one.
    std::vector<QString> finDeDia;
    for (QDate d = periodo.primerDia(); d <= periodo.ultimoDia(); d = d.addDays(1)) {
        r.porDia.push_back({fechaIso(d), 0, 0});
        // Kept parallel to porDia: position i is the exclusive end of day i, which is also the
        // start of day i + 1.
        finDeDia.push_back(fechaHoraIso(instanteDe(d.addDays(1).startOfDay(Qt::LocalTime))));
    }

    struct Tally {
        QString usuarioId;
        qint64 tickets = 0;
        qint64 total = 0;
    };
    // The vector keeps the cashiers in the order of their first paid sale, while the hash below
    // gives each one's position in it.
    std::vector<Tally> cajeros;
    QHash<QString, size_t> indiceCajero;
    // Shared by all the rows of the query and only ever moved forward, which is right only because
    // the sales come ordered by date.
    size_t dia = 0;
    // The sales in date order: a sale's day is found by walking the day ends, compared as text as the period is.
    m_datos.conexion().consultar(
        QStringLiteral("SELECT CASE estado WHEN ? THEN 1 WHEN ? THEN 2 ELSE 0 END AS estado, fecha, usuario_id, "
                       "subtotal, descuento, total FROM ventas WHERE fecha >= ? AND fecha < ? ORDER BY fecha, rowid"),
        {estadoPagada, estadoCancelada, desde, hasta}, [&](const db::FilaResultado& f) {
            // The query reduces the state to a number: 1 for paid, 2 for cancelled and 0 for
            // anything else.
            const qint64 estado = f.valor(0).aEntero();
            const qint64 total = f.valor(5).aEntero();
            // Cancelled sales have their own count and total and touch nothing else: no ticket,
            // day or cashier.
            if (estado == 2) {
                ++r.canceladas;
                r.totalCanceladas += total;
                return;
            }
            if (estado != 1) {
                return;
            }
            ++r.tickets;
            r.total += total;
            r.subtotal += f.valor(3).aEntero();
            r.descuento += f.valor(4).aEntero();

            const QString usuario = f.valor(2).aTexto();
            auto it = indiceCajero.constFind(usuario);
            if (it == indiceCajero.constEnd()) {
                // The position is taken before the entry is appended, so the current size is the
                // index the new cashier will have.
                it = indiceCajero.insert(usuario, cajeros.size());
                cajeros.push_back({usuario});
            }
            ++cajeros[it.value()].tickets;
            cajeros[it.value()].total += total;

            // A period whose last day comes before its first has no day entries, and the indexing
            // below would be out of range.
            if (r.porDia.empty()) {
                return;
            }
            const QString fecha = f.valor(1).aTexto();
            // Moves past the days that ended at or before this sale, several at once if they had
            // none. A sale stamped exactly at the closing midnight belongs to the next day. The
            // bound on dia keeps the index on the last day at most.
            while (dia + 1 < finDeDia.size() && fecha >= finDeDia[dia]) {
                ++dia;
            }
            ++r.porDia[dia].tickets;
            r.porDia[dia].total += total;
        });

    // Without a paid sale there are no forms or line costs to look for, so both queries are saved.
    if (r.tickets > 0) {
        // Forms in the order first met: by the date of their first sale, and within that sale by payment row.
        // With one min() in the select, SQLite takes the bare p.rowid from the row holding the minimum.
        const auto formas = m_datos.seleccionar(kFormasEnOrden + QStringLiteral(" ORDER BY primera, orden"),
                                                {desde, hasta, estadoPagada});
        for (const auto& f : formas) {
            r.porForma.sumar(f.texto(QStringLiteral("forma")), f.entero(QStringLiteral("monto")));
        }
        // The cost expression was built for the alias l, the one kLineasPagadas gives to the sale
        // lines, so the two must keep sharing it. COALESCE turns the NULL that SUM gives over no
        // rows into 0.
        r.costo = m_datos
                      .seleccionarUna(QStringLiteral("SELECT COALESCE(SUM(") + kCostoLinea +
                                          QStringLiteral("), 0) AS costo") + kLineasPagadas,
                                      {desde, hasta, estadoPagada})
                      .entero(QStringLiteral("costo"));
    }

    // The user ids go out as they are; ventas puts the names in their place.
    for (const auto& c : cajeros) {
        r.porCajero.push_back({c.usuarioId, c.tickets, c.total});
    }
    return r;
}

// Gives the amounts sold per product, the largest first. Without the summaries the same list is
// computed from the sale lines by productosVendidosDeLasLineas.
std::vector<ProductoVendido> ServicioReportes::productosVendidos(const Sesion& sesion, const Periodo& periodo) {
    sesion.exigir(Permiso::verReportes);
    if (!resumenUtil()) {
        return productosVendidosDeLasLineas(periodo);
    }
    // The whole months of the period from the monthly sums, the days before and after them from the daily ones.
    const QDate primero = periodo.primerDia();
    const QDate ultimo = periodo.ultimoDia();
    // The first and last whole months inside the period. From 2024-01-15 to 2024-03-20, January
    // and March are partial, so both dates become 2024-02-01: February comes from the monthly
    // sums, and January 15 to 31 and March 1 to 20 from the daily ones.
    const QDate primerMes = primero.day() == 1 ? primero : QDate(primero.year(), primero.month(), 1).addMonths(1);
    const QDate finUltimoMes = QDate(ultimo.year(), ultimo.month(), 1).addMonths(1);
    const QDate ultimoMes = ultimo.addDays(1) == finUltimoMes ? QDate(ultimo.year(), ultimo.month(), 1)
                                                              : QDate(ultimo.year(), ultimo.month(), 1).addMonths(-1);
    const QString mes = QStringLiteral("yyyy-MM");
    db::Parametros parametros;
    // The six values fill the month range, then the days before it (end exclusive), then the days
    // after it (end inclusive). When the period begins or ends on a month boundary, the matching
    // day range comes out empty, so no day is counted twice.
    if (primerMes <= ultimoMes) {
        parametros = {primerMes.toString(mes), ultimoMes.toString(mes),          fechaIso(primero),
                      fechaIso(primerMes),     fechaIso(ultimoMes.addMonths(1)), fechaIso(ultimo)};
    } else {
        // No whole month fits, as from the 10th to the 20th of May, where the first would be June
        // and the last April. The bounds "1" and "0" make the month range and the second day range
        // impossible, and the first day range covers the whole period.
        parametros = {QStringLiteral("1"),         QStringLiteral("0"), fechaIso(primero),
                      fechaIso(ultimo.addDays(1)), QStringLiteral("1"), QStringLiteral("0")};
    }
    // Summed here rather than grouped by SQLite: a year of a big shop is some 60,000 month rows, which the database
    // would sort by product before adding them up.
    struct Sumas {
        qint64 lineas = 0;
        qint64 cantidad = 0;
        qint64 importe = 0;
        qint64 base = 0;
        qint64 costo = 0;
    };
    QHash<QString, Sumas> sumas;
    // UNION ALL matters here: a plain UNION drops equal rows, and a product with identical figures
    // on two days would be counted once.
    m_datos.conexion().consultar(
        QStringLiteral("SELECT producto_id, lineas, cantidad, importe, base, costo FROM resumen_productos_mes WHERE "
                       "mes >= ? AND mes <= ? UNION ALL SELECT producto_id, lineas, cantidad, importe, base, costo "
                       "FROM resumen_productos_dia WHERE (dia >= ? AND dia < ?) OR (dia >= ? AND dia <= ?)"),
        parametros, [&](const db::FilaResultado& f) {
            Sumas& s = sumas[f.valor(0).aTexto()];
            s.lineas += f.valor(1).aEntero();
            s.cantidad += f.valor(2).aEntero();
            s.importe += f.valor(3).aEntero();
            s.base += f.valor(4).aEntero();
            s.costo += f.valor(5).aEntero();
        });
    QJsonArray ids;
    for (auto it = sumas.cbegin(); it != sumas.cend(); ++it) {
        // A product whose summary rows add up to no lines was not sold in the period and is left
        // out, although it has an entry in sumas.
        if (it->lineas > 0) {
            ids.append(it.key());
        }
    }
    // Only the products sold, by name as the database orders text; then by amount, equal amounts keeping that order.
    std::vector<ProductoVendido> r;
    r.reserve(static_cast<size_t>(ids.size()));
    m_datos.conexion().consultar(
        QStringLiteral("SELECT * FROM productos WHERE id IN (SELECT value FROM json_each(?)) ORDER BY nombre, id"),
        {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}, [&](const db::FilaResultado& f) {
            auto producto = db::TablaBd<ProductosTable>::leer(f);
            // The sums are looked up while the product still holds its id, since the next
            // statement moves the product away.
            const Sumas& s = sumas[producto.id];
            r.push_back({std::move(producto), s.cantidad, s.importe, s.base, s.costo});
        });
    std::stable_sort(r.begin(), r.end(),
                     [](const ProductoVendido& a, const ProductoVendido& b) { return a.importe > b.importe; });
    return r;
}

std::vector<ProductoVendido> ServicioReportes::productosVendidosDeLasLineas(const Periodo& periodo) {
    // One sum per product from the period's lines, joined to the product rows whatever their `activo`. Equal
    // amounts by product name.
    const auto filas = m_datos.seleccionar(
        QStringLiteral("SELECT ") + db::columnasConEtiqueta(ProductosTable::descriptor()) +
            QStringLiteral(", g.cantidad AS cantidad, g.importe AS importe, g.base AS base, g.costo AS costo FROM "
                           "(SELECT l.producto_id AS producto_id, SUM(l.cantidad) AS cantidad, SUM(l.importe) AS "
                           "importe, SUM(l.base) AS base, SUM(") +
            kCostoLinea + QStringLiteral(") AS costo") + kLineasPagadas +
            QStringLiteral(" GROUP BY l.producto_id) g JOIN productos ON productos.id = g.producto_id "
                           "ORDER BY g.importe DESC, productos.nombre, productos.id"),
        {periodo.isoDesde(), periodo.isoHasta(), pagada()});
    std::vector<ProductoVendido> r;
    r.reserve(filas.size());
    for (const auto& f : filas) {
        // The product is read under its own label and the sums under their aliases, which keeps
        // the product's unit cost apart from the summed cost.
        r.push_back({db::TablaBd<ProductosTable>::leer(f, QStringLiteral("productos")),
                     f.entero(QStringLiteral("cantidad")), f.entero(QStringLiteral("importe")),
                     f.entero(QStringLiteral("base")), f.entero(QStringLiteral("costo"))});
    }
    return r;
}

// Taxes charged on sales and taxes paid on purchases are returned side by side, without offsetting
// one against the other.
ResumenImpuestos ServicioReportes::impuestos(const Sesion& sesion, const Periodo& periodo) {
    sesion.exigir(Permiso::verReportes);
    const QString desde = periodo.isoDesde();
    const QString hasta = periodo.isoHasta();
    ResumenImpuestos r;
    // The summary is filtered by local day, both ends included, while the sales are filtered by
    // timestamp with the end excluded and by the paid state. Either way COALESCE gives zeros for a
    // period without rows.
    const auto ventas =
        resumenUtil()
            ? m_datos.seleccionarUna(QStringLiteral("SELECT COALESCE(SUM(iva), 0) AS iva, COALESCE(SUM(ieps), 0) AS "
                                                    "ieps FROM resumen_ventas_dia WHERE dia >= ? AND dia <= ?"),
                                     {fechaIso(periodo.primerDia()), fechaIso(periodo.ultimoDia())})
            : m_datos.seleccionarUna(QStringLiteral("SELECT COALESCE(SUM(iva), 0) AS iva, COALESCE(SUM(ieps), 0) AS "
                                                    "ieps FROM ventas WHERE fecha >= ? AND fecha < ? AND estado = ?"),
                                     {desde, hasta, pagada()});
    r.ivaVentas = ventas.entero(QStringLiteral("iva"));
    r.iepsVentas = ventas.entero(QStringLiteral("ieps"));
    // Purchases are read from their own table whichever source the sales used, and only those
    // received count.
    const auto compras = m_datos.seleccionarUna(
        QStringLiteral("SELECT COALESCE(SUM(iva), 0) AS iva, COALESCE(SUM(ieps), 0) AS ieps FROM compras "
                       "WHERE fecha >= ? AND fecha < ? AND estado = ?"),
        {desde, hasta, db::codigo(db::EstadoCompra::recibida)});
    r.ivaCompras = compras.entero(QStringLiteral("iva"));
    r.iepsCompras = compras.entero(QStringLiteral("ieps"));
    return r;
}

std::vector<CorteReporte> ServicioReportes::cortes(const Sesion& sesion, const Periodo& periodo) {
    sesion.exigir(Permiso::verReportes);
    const auto nombres = nombresUsuarios();
    // A shift belongs to the period in which it was closed, even if it was opened before it. The
    // latest closing comes first, and the row number settles equal times.
    const auto turnos =
        m_datos.turnos().lista(db::igual(TurnosTable::c::estado, db::codigo(db::EstadoTurno::cerrado)) &&
                                   db::mayorIgual(TurnosTable::c::cerradoEn, periodo.isoDesde()) &&
                                   db::menor(TurnosTable::c::cerradoEn, periodo.isoHasta()),
                               {db::desc(TurnosTable::c::cerradoEn), db::desc(TurnosTable::c::rowid)});
    std::vector<CorteReporte> r;
    r.reserve(turnos.size());
    for (const auto& t : turnos) {
        // The user of the shift and the user who closed it are looked up separately, as they may
        // differ; either one shows "?" when it has no name.
        r.push_back({nombreO(nombres, t.usuarioId, QStringLiteral("?")),
                     nombreO(nombres, t.cerradoPor, QStringLiteral("?")), t});
    }
    return r;
}

// Lists the active products of this store, kits left out, with their current stock. There is no
// period: the values are those of the moment of the query.
std::vector<ExistenciaValorizada> ServicioReportes::inventarioValorizado(const Sesion& sesion) {
    sesion.exigir(Permiso::verReportes);
    auto productos = m_datos.productos().lista(db::igual(ProductosTable::c::activo, true) &&
                                                   db::igual(ProductosTable::c::esKit, false) &&
                                                   db::deEstaTienda(ProductosTable::c::id),
                                               {db::asc(ProductosTable::c::nombre), db::asc(ProductosTable::c::rowid)});
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(productos.size()));
    for (const auto& p : productos) {
        ids << p.id;
    }
    // The ledger reads the stock in chunks of ids.
    const auto existencias = m_inventario.existenciasDe(ids);
    std::vector<ExistenciaValorizada> r;
    r.reserve(productos.size());
    for (auto& p : productos) {
        // A product absent from the ledger's answer counts as having no stock. Its id is used
        // here, before the next line moves the product into the result.
        const qint64 existencia = existencias.value(p.id, 0);
        r.push_back({std::move(p), existencia});
    }
    return r;
}

// Lists all the movements of a product, with no period, because the balance starts at 0 and is
// right only if every earlier movement has been added.
std::vector<RenglonKardex> ServicioReportes::kardex(const Sesion& sesion, const QString& productoId) {
    sesion.exigir(Permiso::verReportes);
    auto movimientos =
        m_datos.movimientos().lista(db::igual(MovimientosTable::c::productoId, productoId),
                                    {db::asc(MovimientosTable::c::fecha), db::asc(MovimientosTable::c::rowid)});
    std::vector<RenglonKardex> r;
    r.reserve(movimientos.size());
    qint64 saldo = 0;
    for (auto& m : movimientos) {
        // Movements carry their sign: +5000, -2000 and -1000 leave balances of 5000, 3000 and
        // 2000. The row number in the sort keeps movements with the same date in a fixed order.
        saldo += m.cantidad;
        r.push_back({std::move(m), saldo});
    }
    return r;
}

// Lists the batches in stock that expire within the given number of days, those already expired
// included. The query makes a wide first selection by text, and the loops below apply the exact
// date, the stock and the final order.
std::vector<Caducidad> ServicioReportes::caducidades(const Sesion& sesion, int dias) {
    sesion.exigir(Permiso::verReportes);
    // Calendar days: a daylight-saving change never moves the limit or the days left by one.
    const QDate hoy = fechaLocal(m_reloj());
    // The limit day itself is included: from 2024-05-17 with 30 days the last expiry listed is
    // 2024-06-16.
    const QDate limite = hoy.addDays(dias);
    // Expiries are compared as the text they are stored as. Purchases take impossible dates ("2026-13-01") and other
    // tills' batches arrive unchecked, so a text that may be no real date is read as well and placed by the date a
    // calendar makes of it; one that cannot be read at all is listed as such, first.
    const QString col = LotesTable::c::caducidad.calificada();
    // Positions 6 and 9 of the text are where the month and the day begin. Days 29 to 31 pass even
    // when real, because SQL does not check here whether the month has them; the loop below
    // discards those that fall after the limit.
    const db::Condicion enRango{col + QStringLiteral(" <= ? OR NOT (") + col +
                                    QStringLiteral(" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]') OR substr(") +
                                    col + QStringLiteral(", 6, 2) NOT BETWEEN '01' AND '12' OR substr(") + col +
                                    QStringLiteral(", 9, 2) NOT BETWEEN '01' AND '28'"),
                                {fechaIso(limite)}};
    const auto filas = m_datos.lotes()
                           .consulta()
                           .unir<ProductosTable>(db::columnasIguales(ProductosTable::c::id, LotesTable::c::productoId))
                           .donde(enRango && db::deEstaTienda(ProductosTable::c::id))
                           .ordenar({db::asc(LotesTable::c::caducidad), db::asc(LotesTable::c::rowid)})
                           .listaUnida();
    struct Candidato {
        // Points into filas, which must therefore outlive the candidates. The product of a row is
        // read from it only once the batch is known to have stock.
        const db::FilaUnida* fila;
        db::Lote lote;
        std::optional<QDate> vence;
    };
    std::vector<Candidato> candidatos;
    std::vector<std::pair<QString, std::optional<QString>>> pares;
    for (const auto& f : filas) {
        auto lote = *f.leer<LotesTable>();
        const auto vence = leerFechaFlexible(lote.caducidad);
        // This is the exact test that the SQL condition could not make. A batch whose expiry
        // cannot be read has no date to compare and stays.
        if (vence && *vence > limite) {
            continue;
        }
        // Both lists grow together, so the stock at position i is taken below as that of candidate
        // i. The ids are copied here, before the batch is moved into its candidate.
        pares.emplace_back(lote.productoId, lote.id);
        candidatos.push_back({&f, std::move(lote), vence});
    }
    // The stock of every batch in a few reads, not one read per batch before anything is listed.
    const auto existencias = m_inventario.existenciasDeLotes(pares);
    struct Leido {
        Caducidad caducidad;
        std::optional<QDate> vence;
    };
    std::vector<Leido> leidos;
    for (size_t i = 0; i < candidatos.size(); ++i) {
        // Batches used up or below zero have nothing left to expire.
        if (existencias[i] < 1) {
            continue;
        }
        auto& c = candidatos[i];
        // The days left are 0 for a batch that expires today and negative for one already expired:
        // -2 if it was the day before yesterday. An unreadable expiry gives none.
        const auto restantes = c.vence ? std::optional<qint64>(hoy.daysTo(*c.vence)) : std::nullopt;
        leidos.push_back({{*c.fila->leer<ProductosTable>(), std::move(c.lote), existencias[i], restantes}, c.vence});
    }
    // Sorts again by real date, since the text order of the query misplaces impossible dates.
    // Batches without a date go before the rest and count as equal among themselves, as a strict
    // ordering requires; the stable sort then keeps the query's order between equals.
    std::stable_sort(leidos.begin(), leidos.end(), [](const Leido& a, const Leido& b) {
        return !a.vence ? b.vence.has_value() : b.vence && *a.vence < *b.vence;
    });
    std::vector<Caducidad> r;
    r.reserve(leidos.size());
    for (auto& l : leidos) {
        r.push_back(std::move(l.caducidad));
    }
    return r;
}

// The register of antibiotics sold in the period, one entry per line of a paid sale, by date,
// folio and line. It runs in three steps: the order as row numbers, then the full rows, then the
// stock left after each sale.
std::vector<RenglonAntibiotico> ServicioReportes::libroAntibioticos(const Sesion& sesion, const Periodo& periodo) {
    sesion.exigir(Permiso::verReportes);
    // With the lines indexed by product, sale, batch and quantity the register starts from the antibiotics, a few of
    // the catalogue, and reads their lines from that index alone, then only their sales; the planner, which knows
    // nothing of how few they are, would start from the period's sales and read every line of them, as it does when
    // that index could not be built.
    const QString desde = db::cacheLista(m_datos.conexion(), db::kCacheLineasPorProducto)
                              ? QStringLiteral(" FROM productos CROSS JOIN venta_lineas l ON l.producto_id = "
                                               "productos.id CROSS JOIN ventas ON ventas.id = l.venta_id")
                              : QStringLiteral(" FROM venta_lineas l JOIN ventas ON ventas.id = l.venta_id "
                                               "JOIN productos ON productos.id = l.producto_id");
    // The lines in register order as row numbers and the line's quantity, so that what the database sorts is small;
    // each sale, product and batch is read afterwards, once.
    struct Linea {
        // The first three fields are row numbers, not the text ids of the tables. The batch is
        // absent when the line has none.
        qint64 venta;
        qint64 producto;
        std::optional<qint64> lote;
        qint64 cantidad;
    };
    std::vector<Linea> lineas;
    QSet<qint64> ventas;
    QSet<qint64> productos;
    QSet<qint64> lotes;
    m_datos.conexion().consultar(
        QStringLiteral("SELECT ventas.rowid, productos.rowid, lotes.rowid, l.cantidad") + desde +
            QStringLiteral(" LEFT OUTER JOIN lotes ON lotes.id = l.lote_id WHERE productos.antibiotico = 1 AND "
                           "ventas.estado = ? AND ventas.fecha >= ? AND ventas.fecha < ? ORDER BY ventas.fecha, "
                           "ventas.folio, l.rowid"),
        {pagada(), periodo.isoDesde(), periodo.isoHasta()}, [&](const db::FilaResultado& f) {
            Linea l{f.valor(0).aEntero(), f.valor(1).aEntero(), std::nullopt, f.valor(3).aEntero()};
            // The outer join keeps a line whose batch is not found and gives NULL in its place, so
            // the sale still appears in the register.
            if (!f.valor(2).esNulo()) {
                l.lote = f.valor(2).aEntero();
                lotes.insert(*l.lote);
            }
            // The sets remove repeats: a sale with three antibiotic lines is fetched once.
            ventas.insert(l.venta);
            productos.insert(l.producto);
            lineas.push_back(l);
        });
    const auto ventaDe = filasPorNumero<VentasTable>(m_datos, ventas);
    const auto productoDe = filasPorNumero<ProductosTable>(m_datos, productos);
    const auto loteDe = filasPorNumero<LotesTable>(m_datos, lotes);

    // Per product, read once: the stock after the last movement of each document, counted from 0 in ledger order.
    QHash<QString, QHash<QString, qint64>> despuesDe;
    // Gives the stock of a product right after a sale. The first request for a product reads its
    // whole ledger, since the balance counts from 0 and not from the start of the period; later
    // requests are answered from despuesDe.
    auto despues = [&](const QString& productoId, const QString& ventaId) {
        auto it = despuesDe.find(productoId);
        if (it == despuesDe.end()) {
            QHash<QString, qint64> porDocumento;
            qint64 saldo = 0;
            m_datos.conexion().consultar(QStringLiteral("SELECT cantidad, documento_id FROM movimientos WHERE "
                                                        "producto_id = ? ORDER BY fecha, rowid"),
                                         {productoId}, [&](const db::FilaResultado& f) {
                                             saldo += f.valor(0).aEntero();
                                             if (!f.valor(1).esNulo()) {
                                                 // Inserting again replaces the earlier value, so a
                                                 // document that moves the product twice keeps the
                                                 // balance after its last movement: from 5000,
                                                 // movements of -1000 and -2000 leave 2000. Movements
                                                 // without a document still change the balance.
                                                 porDocumento.insert(f.valor(1).aTexto(), saldo);
                                             }
                                         });
            it = despuesDe.insert(productoId, porDocumento);
        }
        // A sale with no movement of this product in the ledger gives 0.
        return it.value().value(ventaId, 0);
    };

    std::vector<RenglonAntibiotico> r;
    r.reserve(lineas.size());
    for (const auto& l : lineas) {
        // The row numbers came from the query above, so each one is expected in its map; at()
        // throws if a row is not there.
        const db::Venta& venta = ventaDe.at(l.venta);
        const db::Producto& producto = productoDe.at(l.producto);
        // The sale, product and batch are copied, not moved, because several lines may share the
        // same one.
        r.push_back({venta, producto, l.lote ? std::optional<db::Lote>(loteDe.at(*l.lote)) : std::nullopt, l.cantidad,
                     despues(producto.id, venta.id)});
    }
    return r;
}

std::vector<EntradaBitacora> ServicioReportes::bitacora(const Sesion& sesion, const Periodo& periodo,
                                                        const std::optional<QString>& accion) {
    sesion.exigir(Permiso::verReportes);
    const auto nombres = nombresUsuarios();
    db::Condicion donde = db::mayorIgual(BitacoraTable::c::fecha, periodo.isoDesde()) &&
                          db::menor(BitacoraTable::c::fecha, periodo.isoHasta());
    // Without an action the log is returned for all of them.
    if (accion) {
        donde = donde && db::igual(BitacoraTable::c::accion, *accion);
    }
    auto eventos =
        m_datos.bitacora().lista(donde, {db::desc(BitacoraTable::c::fecha), db::desc(BitacoraTable::c::rowid)});
    std::vector<EntradaBitacora> r;
    r.reserve(eventos.size());
    for (auto& e : eventos) {
        // The name is found before the event is moved into the entry. An event without a known
        // user shows an empty name, not the "?" of the sales and shift reports.
        const QString usuario = nombreO(nombres, e.usuarioId, QString());
        r.push_back({std::move(e), usuario});
    }
    return r;
}

QString ServicioReportes::csvVentasPorDia(const ResumenVentas& resumen) {
    std::vector<FilaCsv> filas;
    for (const auto& d : resumen.porDia) {
        // The cells follow the order of the headings below, which nothing checks, so both lists
        // must change together. The same holds for the other exports.
        filas.push_back({d.dia, d.tickets, centavosCsv(d.total)});
    }
    return aCsv({QStringLiteral("Día"), QStringLiteral("Tickets"), QStringLiteral("Total")}, filas);
}

QString ServicioReportes::csvProductos(const std::vector<ProductoVendido>& productos) {
    std::vector<FilaCsv> filas;
    for (const auto& p : productos) {
        // Quantities and amounts enter as text already formatted. A loss such as "-2.50" keeps its
        // minus without an apostrophe because celda recognises it as a plain number.
        filas.push_back({p.producto.nombre, p.producto.codigoBarras, cantidadCsv(p.cantidad), centavosCsv(p.importe),
                         centavosCsv(p.base), centavosCsv(p.costo), centavosCsv(p.utilidad())});
    }
    return aCsv({QStringLiteral("Producto"), QStringLiteral("Código"), QStringLiteral("Cantidad"),
                 QStringLiteral("Importe"), QStringLiteral("Venta sin impuestos"), QStringLiteral("Costo"),
                 QStringLiteral("Utilidad")},
                filas);
}

QString ServicioReportes::csvInventario(const std::vector<ExistenciaValorizada>& existencias) {
    std::vector<FilaCsv> filas;
    for (const auto& e : existencias) {
        // A negative stock is exported with its sign, while both of its values show as zero, as
        // valorCosto and valorVenta define.
        filas.push_back({e.producto.nombre, e.producto.codigoBarras, cantidadCsv(e.existencia), e.producto.unidad,
                         centavosCsv(e.producto.costo), centavosCsv(e.valorCosto()), centavosCsv(e.producto.precio),
                         centavosCsv(e.valorVenta())});
    }
    return aCsv({QStringLiteral("Producto"), QStringLiteral("Código"), QStringLiteral("Existencia"),
                 QStringLiteral("Unidad"), QStringLiteral("Costo"), QStringLiteral("Valor a costo"),
                 QStringLiteral("Precio"), QStringLiteral("Valor a precio")},
                filas);
}

QString ServicioReportes::csvKardex(const std::vector<RenglonKardex>& renglones) {
    std::vector<FilaCsv> filas;
    for (const auto& k : renglones) {
        const auto& m = k.movimiento;
        // The signed quantity is split into two columns without a sign: -2000 goes out as an entry
        // of 0 and an exit of 2000 thousandths. The balance keeps its sign.
        filas.push_back({m.fecha, m.tipo, m.documentoTipo, cantidadCsv(m.cantidad > 0 ? m.cantidad : 0),
                         cantidadCsv(m.cantidad < 0 ? -m.cantidad : 0), cantidadCsv(k.saldo),
                         m.revisar ? QStringLiteral("sí") : QString()});
    }
    return aCsv({QStringLiteral("Fecha"), QStringLiteral("Tipo"), QStringLiteral("Documento"),
                 QStringLiteral("Entrada"), QStringLiteral("Salida"), QStringLiteral("Saldo"),
                 QStringLiteral("Revisar")},
                filas);
}

QString ServicioReportes::csvLibroAntibioticos(const std::vector<RenglonAntibiotico>& renglones) {
    std::vector<FilaCsv> filas;
    for (const auto& a : renglones) {
        // A line without a batch leaves its code and expiry cells empty. Both branches build a
        // CeldaCsv because a conditional expression needs one common type.
        filas.push_back({a.fecha(), textoFolio(a.venta.serie, a.venta.folio), a.producto.nombre,
                         a.producto.registroSanitario, a.lote ? CeldaCsv(a.lote->codigo) : CeldaCsv(),
                         a.lote ? CeldaCsv(a.lote->caducidad) : CeldaCsv(), cantidadCsv(a.cantidad),
                         cantidadCsv(a.existenciaDespues), a.venta.recetaMedico, a.venta.recetaCedula,
                         a.venta.recetaPaciente});
    }
    return aCsv({QStringLiteral("Fecha"), QStringLiteral("Folio"), QStringLiteral("Medicamento"),
                 QStringLiteral("Registro sanitario"), QStringLiteral("Lote"), QStringLiteral("Caducidad"),
                 QStringLiteral("Cantidad"), QStringLiteral("Existencia después"), QStringLiteral("Médico"),
                 QStringLiteral("Cédula"), QStringLiteral("Paciente")},
                filas);
}

QString ServicioReportes::csvBitacora(const std::vector<EntradaBitacora>& entradas) {
    std::vector<FilaCsv> filas;
    for (const auto& e : entradas) {
        // The date goes out as the stored timestamp, not converted to local time as it is in the
        // antibiotics register.
        filas.push_back({e.evento.fecha, e.usuario, e.evento.accion, e.evento.detalle});
    }
    return aCsv(
        {QStringLiteral("Fecha"), QStringLiteral("Usuario"), QStringLiteral("Acción"), QStringLiteral("Detalle")},
        filas);
}

} // namespace pos
