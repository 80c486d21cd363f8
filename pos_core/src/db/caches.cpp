#include "db/caches.h"

#include "db/conexion.h"
#include "db/tablas_ventas.h"
#include "dominio/errores.h"
#include "dominio/fechas.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <functional>
#include <vector>

namespace pos::db {

namespace {

// One object of a cache, with the exact text SQLite keeps for it.
struct Objeto {
    QString tipo; // "table", "index" or "trigger"
    QString nombre;
    QString sql;
};

struct Cache {
    QString nombre;
    // Created in this order, dropped in the reverse one.
    std::vector<Objeto> objetos;
    // Tables that SQLite keeps beside a virtual table of the cache.
    QStringList anexas;
    // What the content depends on besides the stored rows (the local time zone of a per-day summary); a change
    // rebuilds the cache.
    std::function<QString(Conexion&)> firma;
    // Fills the new, empty objects from the stored rows.
    std::function<void(Conexion&)> llenar;
    // Whether the cache can be right on this till; when not, it is not built and its readers read the rows.
    std::function<bool()> aplicable;
    // Whether nothing the cache owes waits (none: always); when something does, its readers read the rows and the
    // next opening builds it anew.
    std::function<bool(Conexion&)> alDia;
};

// The row of each built cache, with the version of its definition and its signature.
const QString kEstado = QStringLiteral("caches_estado");
const QString kCrearEstado =
    QStringLiteral("CREATE TABLE caches_estado (nombre TEXT NOT NULL PRIMARY KEY, firma TEXT NOT NULL)");

// ---- The per-day sales summary ----
//
// Kept by triggers on `ventas`, `venta_lineas` and `pagos`, so that every writer keeps it in the statement that
// writes the rows (a sale and its lines, a cancellation, the sync download of other tills' sales, whatever order
// they arrive in): each table holds, per local day, the sums of what the stored rows say, and it is always the same
// as summing the rows themselves. The local day of a sale is its UTC time (to the second) moved by the offset the
// till's time zone had then, from `resumen_zona`: the zone's offsets from each of its transitions on, written from
// the zone's rules, which are part of the cache's signature. A zone whose clocks ever go back across a midnight
// would make a day's first hour belong to the day before; the summary is not built for it and the reports read the
// sales.

// The local day of a sale's time, as the reports' text comparisons place it: a day begins at its midnight written
// with three decimals ("2021-03-22T06:00:00.000Z"), so a time written with more that falls within the midnight's
// first millisecond ("…06:00:00.000662Z") sorts before it, in the day before; its second is taken one earlier.
QString diaDe(const QString& fecha) {
    return QStringLiteral("date(CASE WHEN substr(%1, 20, 4) = '.000' AND substr(%1, 24, 1) BETWEEN '0' AND '9' "
                          "THEN datetime(substr(%1, 1, 19), '-1 seconds') ELSE substr(%1, 1, 19) END, "
                          "(SELECT desfase FROM resumen_zona WHERE desde <= %1 ORDER BY desde DESC LIMIT 1) || "
                          "' seconds')")
        .arg(fecha);
}

// The offsets of the till's time zone from 1970 to 2100: the one before the first transition from the start of
// time (""), then each transition's, from its UTC instant written as the sales' times are.
struct Desfase {
    QString desde;
    int segundos;
};

std::vector<Desfase> desfasesDeLaZona() {
    const QTimeZone zona = QTimeZone::systemTimeZone();
    const QDateTime inicio(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime fin(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<Desfase> r{{QString(), zona.offsetFromUtc(inicio)}};
    for (const auto& t : zona.transitions(inicio, fin)) {
        r.push_back({fechaHoraIso(instanteDe(t.atUtc)), t.offsetFromUtc});
    }
    return r;
}

// Whether the zone's local date ever goes back at a transition (clocks set back across a midnight).
bool zonaRegular(const std::vector<Desfase>& desfases) {
    for (size_t i = 1; i < desfases.size(); ++i) {
        const QDateTime en = QDateTime::fromString(desfases[i].desde, Qt::ISODateWithMs);
        const QDate antes = en.addSecs(desfases[i - 1].segundos - 1).date();
        const QDate despues = en.addSecs(desfases[i].segundos).date();
        if (despues < antes) {
            return false;
        }
    }
    return true;
}

// The zone as the summary reads it, once per run: the time zone of a running till does not change under it.
const std::vector<Desfase>& zona() {
    static const std::vector<Desfase> desfases = desfasesDeLaZona();
    return desfases;
}

QString literal(const QString& texto) {
    return QLatin1Char('\'') + texto + QLatin1Char('\'');
}

// Adds what `seleccion` gives to the products' sums of that day and of that day's month; the monthly sums spare a
// year's report the day rows of a shop that sells most of its products a few times a day. `seleccion` is the select
// list after the day (producto_id, lineas, cantidad, importe, base, costo) and the rest of the query from its FROM
// on, with a WHERE (which keeps the upsert's ON from reading as a join's).
//
// The day is computed in the select list and the WHERE themselves, never in a one-row subquery: SQLite cannot
// flatten a subquery without a FROM, so each one became a temporary table per statement, allocated and freed on
// every sale row, which cost ten times the row's own insert.
QString sumarProductos(const QString& dia, const QString& seleccion) {
    const QString sumas = QStringLiteral(
        "producto_id) DO UPDATE SET lineas = lineas + excluded.lineas, cantidad = cantidad + excluded.cantidad, "
        "importe = importe + excluded.importe, base = base + excluded.base, costo = costo + excluded.costo; ");
    return QStringLiteral("INSERT INTO resumen_productos_dia (dia, producto_id, lineas, cantidad, importe, base, "
                          "costo) SELECT %1, %2 ON CONFLICT (dia, %3"
                          "INSERT INTO resumen_productos_mes (mes, producto_id, lineas, cantidad, importe, base, "
                          "costo) SELECT substr(%1, 1, 7), %2 ON CONFLICT (mes, %3")
        .arg(dia, seleccion, sumas);
}

// What one sale row `v` ("NEW" or "OLD") adds (signo 1) or takes away (-1) with its lines and payments.
QString aporteVenta(const QString& v, int signo) {
    const QString s = QString::number(signo);
    const QString pagada = literal(codigo(EstadoVenta::pagada));
    const QString cancelada = literal(codigo(EstadoVenta::cancelada));
    const QString esPagada = QStringLiteral("(%1.estado = %2)").arg(v, pagada);
    const QString esCancelada = QStringLiteral("(%1.estado = %2)").arg(v, cancelada);
    const QString dia = diaDe(v + QStringLiteral(".fecha"));
    return QStringLiteral(
               "INSERT INTO resumen_ventas_dia (dia, usuario_id, tickets, total, subtotal, descuento, iva, ieps, "
               "costo, canceladas, total_canceladas) SELECT %6, %1.usuario_id, %2 * %3, %2 * %3 * %1.total, "
               "%2 * %3 * %1.subtotal, %2 * %3 * %1.descuento, %2 * %3 * %1.iva, %2 * %3 * %1.ieps, "
               "%2 * %3 * COALESCE((SELECT SUM(%4) FROM venta_lineas l WHERE l.venta_id = %1.id), 0), %2 * %5, "
               "%2 * %5 * %1.total WHERE %1.estado IN (%7, %8) AND %6 IS NOT NULL "
               "ON CONFLICT (dia, usuario_id) DO UPDATE SET tickets = tickets + excluded.tickets, "
               "total = total + excluded.total, subtotal = subtotal + excluded.subtotal, "
               "descuento = descuento + excluded.descuento, iva = iva + excluded.iva, ieps = ieps + excluded.ieps, "
               "costo = costo + excluded.costo, canceladas = canceladas + excluded.canceladas, "
               "total_canceladas = total_canceladas + excluded.total_canceladas; ")
               .arg(v, s, esPagada, sqlCostoLinea(QStringLiteral("l")), esCancelada, dia, pagada, cancelada) +
           QStringLiteral("INSERT INTO resumen_pagos_dia (dia, forma, pagos, monto) SELECT %3, p.forma, "
                          "%2 * COUNT(*), %2 * SUM(p.monto) FROM pagos p WHERE %1.estado = %4 AND %3 IS NOT NULL "
                          "AND p.venta_id = %1.id GROUP BY p.forma ON CONFLICT (dia, forma) DO UPDATE SET "
                          "pagos = pagos + excluded.pagos, monto = monto + excluded.monto; ")
               .arg(v, s, dia, pagada) +
           sumarProductos(dia, QStringLiteral("l.producto_id, %2 * COUNT(*), %2 * SUM(l.cantidad), "
                                              "%2 * SUM(l.importe), %2 * SUM(l.base), %2 * SUM(%4) FROM "
                                              "venta_lineas l WHERE %1.estado = %3 AND %5 IS NOT NULL AND "
                                              "l.venta_id = %1.id GROUP BY l.producto_id")
                                   .arg(v, s, pagada, sqlCostoLinea(QStringLiteral("l")), dia));
}

// What one line row `l` adds or takes away, through its sale when the sale is paid.
QString aporteLinea(const QString& l, int signo) {
    const QString s = QString::number(signo);
    const QString pagada = literal(codigo(EstadoVenta::pagada));
    const QString dia = diaDe(QStringLiteral("v.fecha"));
    return sumarProductos(dia, QStringLiteral("%1.producto_id, %2, %2 * %1.cantidad, %2 * %1.importe, "
                                              "%2 * %1.base, %2 * %3 FROM ventas v WHERE v.id = %1.venta_id AND "
                                              "v.estado = %4 AND %5 IS NOT NULL")
                                   .arg(l, s, sqlCostoLinea(l), pagada, dia)) +
           QStringLiteral("INSERT INTO resumen_ventas_dia (dia, usuario_id, costo) SELECT %4, v.usuario_id, "
                          "%2 * %3 FROM ventas v WHERE v.id = %1.venta_id AND v.estado = %5 AND %4 IS NOT NULL "
                          "ON CONFLICT (dia, usuario_id) DO UPDATE SET costo = costo + excluded.costo; ")
               .arg(l, s, sqlCostoLinea(l), dia, pagada);
}

// What one payment row `p` adds or takes away, through its sale when the sale is paid.
QString aportePago(const QString& p, int signo) {
    return QStringLiteral("INSERT INTO resumen_pagos_dia (dia, forma, pagos, monto) SELECT %3, %1.forma, %2, "
                          "%2 * %1.monto FROM ventas v WHERE v.id = %1.venta_id AND v.estado = %4 AND %3 IS NOT NULL "
                          "ON CONFLICT (dia, forma) DO UPDATE SET pagos = pagos + excluded.pagos, monto = monto + "
                          "excluded.monto; ")
        .arg(p, QString::number(signo), diaDe(QStringLiteral("v.fecha")), literal(codigo(EstadoVenta::pagada)));
}

// The three triggers of a table: its inserts add, its deletes take away, and an update of one of `columnas` takes
// the old row away and adds the new one.
std::vector<Objeto> disparadores(const QString& tabla, const QString& nombre, const QStringList& columnas,
                                 const std::function<QString(const QString&, int)>& aporte) {
    QStringList cambios;
    for (const auto& c : columnas) {
        cambios << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    }
    const auto disparador = [&](const QString& sufijo, const QString& evento, const QString& cuando,
                                const QString& cuerpo) {
        const QString n = QStringLiteral("resumen_") + nombre + QLatin1Char('_') + sufijo;
        return Objeto{QStringLiteral("trigger"), n,
                      QStringLiteral("CREATE TRIGGER ") + n + QLatin1Char(' ') + evento + QStringLiteral(" ON ") +
                          tabla + (cuando.isEmpty() ? QString() : QStringLiteral(" WHEN ") + cuando) +
                          QStringLiteral(" BEGIN ") + cuerpo + QStringLiteral("END")};
    };
    return {disparador(QStringLiteral("alta"), QStringLiteral("AFTER INSERT"), {}, aporte(QStringLiteral("NEW"), 1)),
            disparador(QStringLiteral("cambio"),
                       QStringLiteral("AFTER UPDATE OF ") + columnas.join(QStringLiteral(", ")),
                       cambios.join(QStringLiteral(" OR ")),
                       aporte(QStringLiteral("OLD"), -1) + aporte(QStringLiteral("NEW"), 1)),
            disparador(QStringLiteral("baja"), QStringLiteral("AFTER DELETE"), {}, aporte(QStringLiteral("OLD"), -1))};
}

Cache resumenVentas() {
    Cache c;
    c.nombre = kCacheResumenVentas;
    c.objetos = {
        {QStringLiteral("table"), QStringLiteral("resumen_zona"),
         QStringLiteral("CREATE TABLE resumen_zona (desde TEXT NOT NULL PRIMARY KEY, desfase INTEGER NOT NULL) "
                        "WITHOUT ROWID")},
        {QStringLiteral("table"), QStringLiteral("resumen_ventas_dia"),
         QStringLiteral("CREATE TABLE resumen_ventas_dia (dia TEXT NOT NULL, usuario_id TEXT NOT NULL, "
                        "tickets INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT 0, "
                        "subtotal INTEGER NOT NULL DEFAULT 0, descuento INTEGER NOT NULL DEFAULT 0, "
                        "iva INTEGER NOT NULL DEFAULT 0, ieps INTEGER NOT NULL DEFAULT 0, "
                        "costo INTEGER NOT NULL DEFAULT 0, canceladas INTEGER NOT NULL DEFAULT 0, "
                        "total_canceladas INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (dia, usuario_id)) WITHOUT ROWID")},
        {QStringLiteral("table"), QStringLiteral("resumen_pagos_dia"),
         QStringLiteral("CREATE TABLE resumen_pagos_dia (dia TEXT NOT NULL, forma TEXT NOT NULL, "
                        "pagos INTEGER NOT NULL DEFAULT 0, monto INTEGER NOT NULL DEFAULT 0, "
                        "PRIMARY KEY (dia, forma)) WITHOUT ROWID")},
        {QStringLiteral("table"), QStringLiteral("resumen_productos_dia"),
         QStringLiteral("CREATE TABLE resumen_productos_dia (dia TEXT NOT NULL, producto_id TEXT NOT NULL, "
                        "lineas INTEGER NOT NULL DEFAULT 0, cantidad INTEGER NOT NULL DEFAULT 0, "
                        "importe INTEGER NOT NULL DEFAULT 0, base INTEGER NOT NULL DEFAULT 0, "
                        "costo INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (dia, producto_id)) WITHOUT ROWID")},
        {QStringLiteral("table"), QStringLiteral("resumen_productos_mes"),
         QStringLiteral("CREATE TABLE resumen_productos_mes (mes TEXT NOT NULL, producto_id TEXT NOT NULL, "
                        "lineas INTEGER NOT NULL DEFAULT 0, cantidad INTEGER NOT NULL DEFAULT 0, "
                        "importe INTEGER NOT NULL DEFAULT 0, base INTEGER NOT NULL DEFAULT 0, "
                        "costo INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (mes, producto_id)) WITHOUT ROWID")},
    };
    const auto agregar = [&](std::vector<Objeto> v) { c.objetos.insert(c.objetos.end(), v.begin(), v.end()); };
    agregar(disparadores(QStringLiteral("ventas"), QStringLiteral("venta"),
                         {QStringLiteral("fecha"), QStringLiteral("estado"), QStringLiteral("usuario_id"),
                          QStringLiteral("total"), QStringLiteral("subtotal"), QStringLiteral("descuento"),
                          QStringLiteral("iva"), QStringLiteral("ieps")},
                         aporteVenta));
    agregar(disparadores(QStringLiteral("venta_lineas"), QStringLiteral("linea"),
                         {QStringLiteral("venta_id"), QStringLiteral("producto_id"), QStringLiteral("cantidad"),
                          QStringLiteral("importe"), QStringLiteral("base"), QStringLiteral("costo")},
                         aporteLinea));
    agregar(disparadores(QStringLiteral("pagos"), QStringLiteral("pago"),
                         {QStringLiteral("venta_id"), QStringLiteral("forma"), QStringLiteral("monto")}, aportePago));
    c.aplicable = [] { return zonaRegular(zona()); };
    c.firma = [](Conexion&) {
        // The zone's name and rules: a till whose zone or rules changed reads its days anew.
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(QTimeZone::systemTimeZoneId());
        for (const auto& d : zona()) {
            h.addData((d.desde + QLatin1Char(' ') + QString::number(d.segundos) + QLatin1Char('\n')).toUtf8());
        }
        return QString::fromLatin1(h.result().toHex());
    };
    c.llenar = [](Conexion& con) {
        QStringList marcas;
        Parametros valores;
        for (const auto& d : zona()) {
            marcas << QStringLiteral("(?, ?)");
            valores.push_back(d.desde);
            valores.push_back(qint64{d.segundos});
        }
        con.ejecutar(QStringLiteral("INSERT INTO resumen_zona (desde, desfase) VALUES ") +
                         marcas.join(QStringLiteral(", ")),
                     valores);
        const QString pagada = literal(codigo(EstadoVenta::pagada));
        const QString cancelada = literal(codigo(EstadoVenta::cancelada));
        const QString dia = diaDe(QStringLiteral("v.fecha"));
        con.ejecutarVarias(
            QStringLiteral(
                "INSERT INTO resumen_ventas_dia (dia, usuario_id, tickets, total, subtotal, descuento, iva, ieps, "
                "costo, canceladas, total_canceladas) SELECT d, usuario_id, SUM(estado = %1), "
                "SUM((estado = %1) * total), SUM((estado = %1) * subtotal), SUM((estado = %1) * descuento), "
                "SUM((estado = %1) * iva), SUM((estado = %1) * ieps), SUM((estado = %1) * costo), "
                "SUM(estado = %2), SUM((estado = %2) * total) FROM (SELECT %3 AS d, v.usuario_id, v.estado, v.total, "
                "v.subtotal, v.descuento, v.iva, v.ieps, COALESCE((SELECT SUM(%4) FROM venta_lineas l WHERE "
                "l.venta_id = v.id), 0) AS costo FROM ventas v WHERE v.estado IN (%1, %2)) WHERE d IS NOT NULL "
                "GROUP BY d, usuario_id; "
                "INSERT INTO resumen_pagos_dia (dia, forma, pagos, monto) SELECT d, forma, COUNT(*), SUM(monto) "
                "FROM (SELECT %3 AS d, p.forma, p.monto FROM pagos p JOIN ventas v ON v.id = p.venta_id WHERE "
                "v.estado = %1) WHERE d IS NOT NULL GROUP BY d, forma; "
                "INSERT INTO resumen_productos_dia (dia, producto_id, lineas, cantidad, importe, base, costo) "
                "SELECT d, producto_id, COUNT(*), SUM(cantidad), SUM(importe), SUM(base), SUM(costo) FROM "
                "(SELECT %3 AS d, l.producto_id, l.cantidad, l.importe, l.base, %4 AS costo FROM venta_lineas l "
                "JOIN ventas v ON v.id = l.venta_id WHERE v.estado = %1) WHERE d IS NOT NULL "
                "GROUP BY d, producto_id; "
                "INSERT INTO resumen_productos_mes (mes, producto_id, lineas, cantidad, importe, base, costo) "
                "SELECT substr(dia, 1, 7), producto_id, SUM(lineas), SUM(cantidad), SUM(importe), SUM(base), "
                "SUM(costo) FROM resumen_productos_dia GROUP BY substr(dia, 1, 7), producto_id")
                .arg(pagada, cancelada, dia, sqlCostoLinea(QStringLiteral("l"))));
    };
    return c;
}

// ---- The product name index ----
//
// A trigram full-text index of every product's name and category as searches compare them (folded by pos_plegar:
// without accents, in lower case), kept by triggers. It finds the few products whose name or category may contain a
// text without reading every name; the search then applies its own comparison to those, so its matches are exactly
// those of reading every name. The index keeps no copy of the texts (content=''): it only ever answers rowids.
//
// While a downloaded page is applied (`aplicando_bajada` = "1") the products it writes are only noted, with what the
// index held for them before the page, and the index catches up in three statements at the page's end
// (terminarPaginaBajada, in the page's transaction); while notes wait the index is not used. Written row by row, every
// later statement of the page's transaction made the full-text index write out what it held and merge its pieces: a
// page of 500 products held the database thread for a tenth of a second and more, longer the larger the catalogue.

QString bajando(bool si) {
    return QStringLiteral("COALESCE((SELECT valor FROM configuracion WHERE clave = 'aplicando_bajada'), '0') ") +
           (si ? QStringLiteral("= '1'") : QStringLiteral("<> '1'"));
}

Cache busquedaProductos() {
    Cache c;
    c.nombre = kCacheBusquedaProductos;
    const QString quitarViejo = QStringLiteral("INSERT INTO productos_busqueda (productos_busqueda, rowid, nombre, "
                                               "categoria) VALUES ('delete', OLD.rowid, pos_plegar(OLD.nombre), "
                                               "pos_plegar(OLD.categoria)); ");
    const QString ponerNuevo = QStringLiteral("INSERT INTO productos_busqueda (rowid, nombre, categoria) VALUES "
                                              "(NEW.rowid, pos_plegar(NEW.nombre), pos_plegar(NEW.categoria)); ");
    // The first note of a row in a page keeps what the index held for it before the page.
    // (Not by OR IGNORE: the download's upsert would override it with its own ABORT.)
    const QString anotarViejo = QStringLiteral(
        "INSERT INTO productos_busqueda_pendiente (fila, estaba, nombre, categoria) SELECT OLD.rowid, 1, "
        "pos_plegar(OLD.nombre), pos_plegar(OLD.categoria) WHERE NOT EXISTS (SELECT 1 FROM "
        "productos_busqueda_pendiente WHERE fila = OLD.rowid); ");
    const QString anotarNuevo = QStringLiteral(
        "INSERT INTO productos_busqueda_pendiente (fila, estaba) SELECT NEW.rowid, 0 WHERE NOT EXISTS (SELECT 1 FROM "
        "productos_busqueda_pendiente WHERE fila = NEW.rowid); ");
    const auto disparador = [](const QString& nombre, const QString& evento, const QString& cuando,
                               const QString& cuerpo) {
        return Objeto{QStringLiteral("trigger"), nombre,
                      QStringLiteral("CREATE TRIGGER ") + nombre + QLatin1Char(' ') + evento +
                          QStringLiteral(" WHEN ") + cuando + QStringLiteral(" BEGIN ") + cuerpo +
                          QStringLiteral("END")};
    };
    const QString alta = QStringLiteral("AFTER INSERT ON productos");
    const QString cambio = QStringLiteral("AFTER UPDATE OF nombre, categoria ON productos");
    const QString baja = QStringLiteral("AFTER DELETE ON productos");
    c.objetos = {
        {QStringLiteral("table"), QStringLiteral("productos_busqueda"),
         QStringLiteral("CREATE VIRTUAL TABLE productos_busqueda USING fts5(nombre, categoria, content='', "
                        "tokenize='trigram', detail='none')")},
        {QStringLiteral("table"), QStringLiteral("productos_busqueda_pendiente"),
         QStringLiteral("CREATE TABLE productos_busqueda_pendiente (fila INTEGER PRIMARY KEY, estaba INTEGER NOT "
                        "NULL, nombre TEXT, categoria TEXT)")},
        disparador(QStringLiteral("productos_busqueda_alta"), alta, bajando(false), ponerNuevo),
        disparador(QStringLiteral("productos_busqueda_cambio"), cambio, bajando(false), quitarViejo + ponerNuevo),
        disparador(QStringLiteral("productos_busqueda_baja"), baja, bajando(false), quitarViejo),
        disparador(QStringLiteral("productos_busqueda_alta_bajada"), alta, bajando(true), anotarNuevo),
        disparador(QStringLiteral("productos_busqueda_cambio_bajada"), cambio, bajando(true), anotarViejo),
        disparador(QStringLiteral("productos_busqueda_baja_bajada"), baja, bajando(true), anotarViejo),
    };
    c.anexas = {QStringLiteral("productos_busqueda_data"), QStringLiteral("productos_busqueda_idx"),
                QStringLiteral("productos_busqueda_docsize"), QStringLiteral("productos_busqueda_config"),
                QStringLiteral("productos_busqueda_content")};
    c.llenar = [](Conexion& con) {
        con.ejecutarVarias(QStringLiteral("INSERT INTO productos_busqueda (rowid, nombre, categoria) SELECT rowid, "
                                          "pos_plegar(nombre), pos_plegar(categoria) FROM productos"));
    };
    c.alDia = [](Conexion& con) {
        return con.consultar(QStringLiteral("SELECT 1 FROM productos_busqueda_pendiente LIMIT 1")).empty();
    };
    return c;
}

// What terminarPaginaBajada runs: the noted rows' old entries go, their present ones come in.
const QString kTerminarBusqueda = QStringLiteral(
    "INSERT INTO productos_busqueda (productos_busqueda, rowid, nombre, categoria) SELECT 'delete', fila, nombre, "
    "categoria FROM productos_busqueda_pendiente WHERE estaba ORDER BY fila; INSERT INTO productos_busqueda (rowid, "
    "nombre, categoria) SELECT p.rowid, pos_plegar(p.nombre), pos_plegar(p.categoria) FROM "
    "productos_busqueda_pendiente q JOIN productos p ON p.rowid = q.fila ORDER BY q.fila; DELETE FROM "
    "productos_busqueda_pendiente");

// ---- The sale lines by product ----
//
// The sale lines of one product without reading every line of a period: the antibiotics register starts from the
// few antibiotics and reads their lines here alone, with the sale, batch and quantity it lists, never the lines'
// own pages, scattered over the whole table (a year's register would read one page per line). SQLite keeps the
// index in the statement that writes each line.

Cache lineasPorProducto() {
    Cache c;
    c.nombre = kCacheLineasPorProducto;
    c.objetos = {{QStringLiteral("index"), QStringLiteral("venta_lineas_por_producto"),
                  QStringLiteral("CREATE INDEX venta_lineas_por_producto ON venta_lineas (producto_id, venta_id, "
                                 "lote_id, cantidad)")}};
    return c;
}

const std::vector<Cache>& caches() {
    static const std::vector<Cache> lista{resumenVentas(), busquedaProductos(), lineasPorProducto()};
    return lista;
}

QString firmaDe(Conexion& c, const Cache& cache) {
    // The definition's own text is part of the signature: a till whose cache was built by another version of the
    // program rebuilds it.
    QString firma;
    for (const auto& o : cache.objetos) {
        firma += o.sql + QLatin1Char('\n');
    }
    return cache.firma ? firma + cache.firma(c) : firma;
}

bool hayTabla(Conexion& c, const QString& nombre) {
    return !c.consultar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {nombre})
                .empty();
}

std::optional<QString> firmaGuardada(Conexion& c, const QString& nombre) {
    if (!hayTabla(c, kEstado)) {
        return std::nullopt;
    }
    const auto filas = c.consultar(QStringLiteral("SELECT firma FROM caches_estado WHERE nombre = ?"), {nombre});
    if (filas.empty()) {
        return std::nullopt;
    }
    return filas.front().valor(0).aTexto();
}

bool vigente(Conexion& c, const Cache& cache, const QString& firma) {
    if (firmaGuardada(c, cache.nombre) != firma) {
        return false;
    }
    QStringList marcas;
    Parametros nombres;
    for (const auto& o : cache.objetos) {
        marcas << QStringLiteral("?");
        nombres.push_back(o.nombre);
    }
    QHash<QString, std::pair<QString, QString>> hay;
    for (const auto& f : c.consultar(QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE name IN (") +
                                         marcas.join(QLatin1Char(',')) + QLatin1Char(')'),
                                     nombres)) {
        hay.insert(f.valor(0).aTexto(), {f.valor(1).aTexto(), f.valor(2).aTexto()});
    }
    for (const auto& o : cache.objetos) {
        const auto it = hay.constFind(o.nombre);
        if (it == hay.constEnd() || it->first != o.tipo || it->second != o.sql) {
            return false;
        }
    }
    return !cache.alDia || cache.alDia(c);
}

// Drops every object the file has under one of the cache's names, whatever its kind or text.
void quitar(Conexion& c, const Cache& cache) {
    QStringList nombres;
    for (auto it = cache.objetos.rbegin(); it != cache.objetos.rend(); ++it) {
        nombres << it->nombre;
    }
    nombres << cache.anexas;
    for (const auto& nombre : nombres) {
        const auto filas = c.consultar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"), {nombre});
        if (filas.empty()) {
            continue;
        }
        const QString tipo = filas.front().valor(0).aTexto();
        const QString clase = tipo == QLatin1String("index")     ? QStringLiteral("INDEX")
                              : tipo == QLatin1String("trigger") ? QStringLiteral("TRIGGER")
                              : tipo == QLatin1String("view")    ? QStringLiteral("VIEW")
                                                                 : QStringLiteral("TABLE");
        // The names come from the list above, never from the file.
        c.ejecutarVarias(QStringLiteral("DROP ") + clase + QStringLiteral(" IF EXISTS \"") + nombre + QLatin1Char('"'));
    }
    if (hayTabla(c, kEstado)) {
        c.ejecutar(QStringLiteral("DELETE FROM caches_estado WHERE nombre = ?"), {cache.nombre});
    }
}

void construir(Conexion& c, const Cache& cache, const QString& firma) {
    quitar(c, cache);
    for (const auto& o : cache.objetos) {
        c.ejecutarVarias(o.sql);
    }
    if (cache.llenar) {
        cache.llenar(c);
    }
    c.ejecutar(QStringLiteral("INSERT INTO caches_estado (nombre, firma) VALUES (?, ?)"), {cache.nombre, firma});
}

} // namespace

QString sqlCostoLinea(const QString& fila) {
    return QStringLiteral("CASE WHEN %1.costo * %1.cantidad >= 0 THEN (%1.costo * %1.cantidad + 500) / 1000 "
                          "ELSE -((500 - %1.costo * %1.cantidad) / 1000) END")
        .arg(fila);
}

bool esObjetoDeCache(const QString& nombre) {
    if (nombre == kEstado) {
        return true;
    }
    for (const auto& cache : caches()) {
        for (const auto& o : cache.objetos) {
            if (o.nombre == nombre) {
                return true;
            }
        }
        if (cache.anexas.contains(nombre)) {
            return true;
        }
    }
    return false;
}

void asegurarCaches(Conexion& c) {
    if (caches().empty()) {
        return;
    }
    // A cache that cannot be built (a full disk, an SQLite without its module) leaves the till working without
    // it: the opening never fails for a cache.
    try {
        c.ejecutarVarias(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const ErrorBaseDatos&) {
        return;
    }
    try {
        if (!hayTabla(c, kEstado)) {
            c.ejecutarVarias(kCrearEstado);
        }
        for (const auto& cache : caches()) {
            const QString firma = firmaDe(c, cache);
            if (vigente(c, cache, firma)) {
                continue;
            }
            c.ejecutarVarias(QStringLiteral("SAVEPOINT cache"));
            try {
                if (cache.aplicable && !cache.aplicable()) {
                    quitar(c, cache);
                } else {
                    construir(c, cache, firma);
                }
                c.ejecutarVarias(QStringLiteral("RELEASE cache"));
            } catch (const ErrorBaseDatos&) {
                c.ejecutarVarias(QStringLiteral("ROLLBACK TO cache; RELEASE cache"));
            }
        }
        c.ejecutarVarias(QStringLiteral("COMMIT TRANSACTION"));
    } catch (const ErrorBaseDatos&) {
        if (c.enTransaccion()) {
            c.ejecutarVarias(QStringLiteral("ROLLBACK TRANSACTION"));
        }
    }
}

void terminarPaginaBajada(Conexion& c) {
    if (hayTabla(c, QStringLiteral("productos_busqueda_pendiente"))) {
        c.ejecutarVarias(kTerminarBusqueda);
    }
}

void quitarCaches(Conexion& c) {
    for (const auto& cache : caches()) {
        quitar(c, cache);
    }
    if (hayTabla(c, kEstado)) {
        c.ejecutarVarias(QStringLiteral("DROP TABLE caches_estado"));
    }
}

bool cacheLista(Conexion& c, const QString& nombre) {
    for (const auto& cache : caches()) {
        if (cache.nombre == nombre) {
            return vigente(c, cache, firmaDe(c, cache));
        }
    }
    return false;
}

} // namespace pos::db
