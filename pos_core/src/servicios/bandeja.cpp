/*
 * Keeps the queue of records to send, `bandeja_salida`, and tracks which store each row belongs
 * to. A row with no `enviado_en` waits, and a null `tienda` means the linked store. The encolar
 * functions add rows, leerSinEnviar hands out the next batch and marcarEnvio stamps what went out.
 * When sent rows must go again, their sending time moves into `marca`, and it moves back if they
 * turn out to be held already. When the linked store changes, other functions move rows between
 * stores and keep `registros_ajenos`, the catalog records that belong to another store.
 */
#include "servicios/bandeja.h"

#include "db/esquema.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "db/tablas_bandeja.h"
#include "dominio/errores.h"
#include "dominio/ids.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <algorithm>

namespace pos {

// The condition for a row waiting for the linked store, in parentheses so it can be joined with
// AND. With alias "b" it reads (b.tienda IS NULL AND b.enviado_en IS NULL). Rows set aside match
// too, so callers that want them out add `apartado IS NULL`.
QString sinEnviar(const QString& alias) {
    const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(%1tienda IS NULL AND %1enviado_en IS NULL)").arg(prefijo);
}

// Gives up to `limite` waiting rows, leaving out those set aside and those in `omitir`. Resends
// come first, oldest `marca` first, and rows never sent fill what is left in the order they were
// queued.
std::vector<SalidaSinEnviar> leerSinEnviar(db::BaseDatos& datos, qint64 limite, const QSet<QString>& omitir) {
    std::vector<SalidaSinEnviar> r;
    // Each part is one ordered search of the sending time's index (the rows never sent come in rowid order from it):
    // a single search ordered by both would gather and sort every waiting entry to give the first few, for each
    // batch of a long queue.
    const auto leer = [&](const QString& cuales, const QString& orden) {
        const qint64 faltan = limite - static_cast<qint64>(r.size());
        if (faltan <= 0) {
            return;
        }
        // Reads as many extra rows as there are ids to omit, since the omitted ones may be the
        // first found: with 10 missing and 3 omitted it asks for 13, so at least 10 usable ones
        // come back if the table has them.
        const auto filas =
            datos.seleccionar(QStringLiteral("SELECT id, tabla, registro_id, marca FROM bandeja_salida WHERE ") +
                                  sinEnviar() + QStringLiteral(" AND apartado IS NULL AND ") + cuales +
                                  QStringLiteral(" ORDER BY ") + orden + QStringLiteral(" LIMIT ?"),
                              {faltan + static_cast<qint64>(omitir.size())});
        for (const auto& f : filas) {
            QString id = f.texto(QStringLiteral("id"));
            if (omitir.contains(id)) {
                continue;
            }
            // Needed because of the extra rows asked for: when few of the omitted ids turn up,
            // more usable rows come back than fit.
            if (static_cast<qint64>(r.size()) >= limite) {
                break;
            }
            r.push_back({std::move(id), f.texto(QStringLiteral("tabla")), f.texto(QStringLiteral("registro_id")),
                         f.textoONulo(QStringLiteral("marca"))});
        }
    };
    leer(QStringLiteral("marca IS NOT NULL"), QStringLiteral("marca, rowid"));
    leer(QStringLiteral("marca IS NULL"), QStringLiteral("rowid"));
    return r;
}

// COUNT skips nulls, so each CASE counts its own kind of row. With three new rows, two resends and
// one set aside it gives 5 `pendientes`, 1 `apartadas` and 2 `reenvios`: the resends are part of
// the pending ones. The reason is that of the newest row set aside, or none.
CuentaBandeja contarBandeja(db::BaseDatos& datos) {
    // Rows set aside are unsent rows: the reason is looked for among those alone, through the index of the sending
    // time, never over every row the till ever queued.
    const QString esperan = sinEnviar();
    const auto cuenta = datos.seleccionarUna(
        QStringLiteral("SELECT COUNT(CASE WHEN apartado IS NULL THEN id END) AS pendientes, COUNT(apartado) AS "
                       "apartadas, COUNT(CASE WHEN apartado IS NULL AND marca IS NOT NULL THEN id END) AS reenvios, "
                       "(SELECT apartado FROM bandeja_salida WHERE ") +
        esperan +
        QStringLiteral(" AND apartado IS NOT NULL ORDER BY creado_en DESC, id DESC LIMIT 1) AS motivo FROM "
                       "bandeja_salida WHERE ") +
        esperan);
    return {cuenta.entero(QStringLiteral("pendientes")), cuenta.entero(QStringLiteral("apartadas")),
            cuenta.textoONulo(QStringLiteral("motivo")), cuenta.entero(QStringLiteral("reenvios"))};
}

// Counts rows set aside as well, unlike `pendientes` in contarBandeja. With 12 unsent rows, 2 of
// them for other stores, the answer is 10.
qint64 contarSinEnviar(db::BaseDatos& datos) {
    // Every row not sent, counted in the index of the sending time alone, less the other stores' among them (a few,
    // in their own index): never a read of each waiting row for its store.
    return datos
        .seleccionarUna(QStringLiteral("SELECT (SELECT COUNT(*) FROM bandeja_salida WHERE enviado_en IS NULL) - "
                                       "(SELECT COUNT(*) FROM bandeja_salida WHERE enviado_en IS NULL AND tienda IS "
                                       "NOT NULL) AS n"))
        .entero(QStringLiteral("n"));
}

namespace {

const QString kBandeja = QStringLiteral("bandeja_salida");
const QString kAjenos = QStringLiteral("registros_ajenos");

// "?, ?, ?" for the ids, which follow `antes` in the parameters.
QString marcasDe(const QStringList& ids, db::Parametros& valores) {
    QStringList marcas;
    for (const auto& id : ids) {
        valores.emplace_back(id);
        marcas << QStringLiteral("?");
    }
    return marcas.join(QStringLiteral(", "));
}

// No store becomes SQL NULL, which is how the column names the linked store.
db::ValorSql tiendaOLaVinculada(const std::optional<QString>& tienda) {
    return tienda ? db::ValorSql(*tienda) : db::ValorSql();
}

} // namespace

// Gives a time in the form `marca` is stored in, always with six decimals when it has three. SQL
// orders and compares `marca` as text, where "Z" sorts after the digits: "10:00:00.123Z" would
// land after "10:00:00.123456Z", though it is earlier. Padded to "10:00:00.123000Z" it sorts where
// it belongs.
QString textoMarca(Instante t) {
    QString texto = fechaHoraIso(t);
    // Five characters from the point to the end are the point, three decimals and the closing
    // letter; the zeros go in before that letter. Other lengths stay as they are.
    if (const qsizetype punto = texto.lastIndexOf(QLatin1Char('.')); punto >= 0 && texto.size() - punto == 5) {
        texto.insert(texto.size() - 1, QStringLiteral("000"));
    }
    return texto;
}

// Null and unreadable text both give no time, so callers cannot tell them apart.
std::optional<Instante> leerMarca(const std::optional<QString>& texto) {
    return texto ? leerFechaHoraIso(*texto) : std::nullopt;
}

// The linked store's sent rows with their sending times, from `desde` on or all of them. The
// result may start slightly early: `desde` is cut to whole seconds, so rows from earlier in that
// same second come too, and callers needing the exact limit compare again. Rows whose time cannot
// be read are left out.
std::vector<std::pair<QString, Instante>> tenidas(db::BaseDatos& datos, const std::optional<Instante>& desde) {
    std::vector<std::pair<QString, Instante>> r;
    const QString sql = QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE tienda IS NULL AND ") +
                        (desde ? QStringLiteral("enviado_en >= ?") : QStringLiteral("enviado_en IS NOT NULL"));
    // Nineteen characters reach to the seconds, "2024-05-17T21:30:00". That prefix sorts before
    // any fraction of the same second, however many decimals the stored text has.
    for (const auto& f :
         datos.seleccionar(sql, desde ? db::Parametros{fechaHoraIso(*desde).left(19)} : db::Parametros{})) {
        if (const auto t = leerFechaHoraIso(f.texto(QStringLiteral("enviado_en")))) {
            r.emplace_back(f.texto(QStringLiteral("id")), *t);
        }
    }
    return r;
}

// The latest sending time among the linked store's rows. MAX compares text and can miss it within
// a second, as "10:00:00.123Z" beats "10:00:00.123456Z"; so it just finds the second, and the rows
// from there on are compared as times. None when nothing was sent or the greatest text cannot be
// read.
std::optional<Instante> ultimaTenida(db::BaseDatos& datos) {
    const auto maxima = datos.seleccionarUnaONinguna(
        QStringLiteral("SELECT MAX(enviado_en) AS m FROM bandeja_salida WHERE tienda IS NULL AND enviado_en <> ''"));
    const auto aproximada = leerMarca(maxima ? maxima->textoONulo(QStringLiteral("m")) : std::nullopt);
    if (!aproximada) {
        return std::nullopt;
    }
    std::optional<Instante> r;
    for (const auto& [id, t] : tenidas(datos, aproximada)) {
        if (!r || t > *r) {
            r = t;
        }
    }
    return r;
}

// Puts the linked store's rows sent after `limite` back in the queue, or all with a readable time
// when there is no limit, and returns how many. The old sending time is kept in `marca`, which
// makes them resends that leerSinEnviar gives first.
int reencolarPasadas(db::BaseDatos& datos, const std::optional<Instante>& limite) {
    int n = 0;
    for (const auto& [id, marca] : tenidas(datos, limite)) {
        // Compared again as times because tenidas also returns rows from earlier in the limit's
        // second; a row sent exactly at the limit stays sent.
        if (!limite || marca > *limite) {
            datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET marca = ?, enviado_en = NULL WHERE id = ?"),
                                {textoMarca(marca), id}, {kBandeja});
            ++n;
        }
    }
    return n;
}

// The reverse of reencolarPasadas: resends with a `marca` up to and including `limite` count as
// sent again at their old time. The comparison is between texts, so `limite` has to be in
// textoMarca's form. Rows set aside are left waiting.
int tenerHasta(db::BaseDatos& datos, const QString& limite) {
    // SQL reads the right-hand sides from the row as it was, so `enviado_en` gets the old `marca`
    // although the same statement clears it.
    return datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = marca, marca = NULL WHERE ") +
                                   sinEnviar() +
                                   QStringLiteral(" AND apartado IS NULL AND marca IS NOT NULL AND marca <= ?"),
                               {limite}, {kBandeja});
}

// Does the same as tenerHasta for chosen rows, in groups of 500 to bound the parameters of one
// statement: 1200 ids take three statements, of 500, 500 and 200. An empty list runs none.
void tenerConSuMarca(db::BaseDatos& datos, const QStringList& ids) {
    for (qsizetype desde = 0; desde < ids.size(); desde += 500) {
        db::Parametros valores;
        const QString marcas = marcasDe(ids.mid(desde, 500), valores);
        // Without the check on `marca`, a row that has none would get a null `enviado_en`, and one
        // already sent would be queued again.
        datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = marca, marca = NULL WHERE "
                                           "marca IS NOT NULL AND id IN (") +
                                marcas + QLatin1Char(')'),
                            valores, {kBandeja});
    }
}

// Uses the filter and order of the first search in leerSinEnviar, so these are the resends that
// would go out next when none are omitted.
std::vector<std::pair<QString, QString>> primerosReenvios(db::BaseDatos& datos, qint64 n) {
    std::vector<std::pair<QString, QString>> r;
    for (const auto& f : datos.seleccionar(QStringLiteral("SELECT id, marca FROM bandeja_salida WHERE ") + sinEnviar() +
                                               QStringLiteral(" AND apartado IS NULL AND marca IS NOT NULL ORDER BY "
                                                              "marca, rowid LIMIT ?"),
                                           {n})) {
        r.emplace_back(f.texto(QStringLiteral("id")), f.texto(QStringLiteral("marca")));
    }
    return r;
}

// Hands the rows of one store to another; no store stands for the linked one on either side. With
// `recibidas` only sent rows move, otherwise the waiting ones go along.
void pasarFilasDeTienda(db::BaseDatos& datos, const std::optional<QString>& de, const std::optional<QString>& hacia,
                        FilasDeTienda cuales) {
    QString sql = QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE ");
    db::Parametros valores{tiendaOLaVinculada(hacia)};
    if (de) {
        sql += QStringLiteral("tienda = ?");
        valores.emplace_back(*de);
    } else {
        // A separate branch because `tienda = NULL` matches no row in SQL.
        sql += QStringLiteral("tienda IS NULL");
    }
    if (cuales == FilasDeTienda::recibidas) {
        sql += QStringLiteral(" AND enviado_en IS NOT NULL");
    }
    datos.actualizarRaw(sql, valores, {kBandeja});
}

// Drops the old sending time for good: the rows then wait in queue order with those never sent,
// and tenerHasta can no longer restore them. Rows set aside lose theirs too.
void reenviosComoNuevos(db::BaseDatos& datos) {
    datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET marca = NULL WHERE ") + sinEnviar() +
                            QStringLiteral(" AND marca IS NOT NULL"),
                        {}, {kBandeja});
}

// Makes what waited for `tienda` wait for the linked store, as new rows without an old sending
// time. Rows already sent to that store keep it.
void traerEsperasDe(db::BaseDatos& datos, const QString& tienda) {
    datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = NULL, marca = NULL WHERE tienda = ? AND "
                                       "enviado_en IS NULL"),
                        {tienda}, {kBandeja});
}

// Moves the other store's catalog records to `hacia`. Without one they are forgotten, and a record
// absent from this table counts as the linked store's in catalogoComoNuevo and existenciasTraidas.
void pasarCatalogoAjeno(db::BaseDatos& datos, const QString& de, const std::optional<QString>& hacia) {
    if (hacia) {
        datos.actualizarRaw(QStringLiteral("UPDATE registros_ajenos SET tienda = ? WHERE tienda = ?"), {*hacia, de},
                            {kAjenos});
    } else {
        datos.actualizarRaw(QStringLiteral("DELETE FROM registros_ajenos WHERE tienda = ?"), {de}, {kAjenos});
    }
}

// Queues one step of a catalog table for the linked store, skipping records of other stores and
// those already waiting. The step takes rowids above `desde` up to `hasta`, so 0 to 500 followed
// by 500 to 1000 neither repeats nor skips a row.
void catalogoComoNuevo(db::BaseDatos& datos, db::TablaSalida tabla, qint64 desde, qint64 hasta, qint64 ultimaSalida) {
    // Each row of the step is looked up by its key, in the other stores' rows and in the index of the waiting rows
    // (those queued after `ultimaSalida` do not count): never a walk over everything waiting.
    const QString soloSi = QStringLiteral("x.rowid > ? AND x.rowid <= ? AND x.id NOT IN (SELECT registro_id FROM "
                                          "registros_ajenos) AND NOT EXISTS (SELECT 1 FROM bandeja_salida b WHERE "
                                          "b.registro_id = x.id AND b.tabla = '%1' AND ") +
                           sinEnviar(QStringLiteral("b")) + QStringLiteral(" AND b.rowid <= ?)");
    const auto sentencias = db::sentenciasRellenoBandeja(soloSi);
    // The table's position in kTablasCatalogo picks its statement, so both lists must keep the
    // same order and `tabla` must be a catalog table.
    const auto i = std::find(db::kTablasCatalogo.begin(), db::kTablasCatalogo.end(), tabla);
    datos.insertarRaw(sentencias.at(static_cast<size_t>(i - db::kTablasCatalogo.begin())), {desde, hasta, ultimaSalida},
                      {kBandeja});
}

// Writes an opening movement for each stock row of the step, so that a store receiving it and the
// movements still waiting arrives at the till's stock. With 10 in stock and a waiting movement of
// -2, the opening is 10 - (-2) = 12, and 12 - 2 gives 10 again. Products of other stores are left
// out.
void existenciasTraidas(db::BaseDatos& datos, const QString& perdida, const QString& nueva, qint64 desde,
                        qint64 hasta) {
    const QString movimientos = db::codigo(db::TablaSalida::movimientos);
    const auto filas = datos.seleccionar(
        // The step's products' movements, each looked up by its key in the index of the waiting rows (`CROSS JOIN`
        // keeps that order): never a walk over everything waiting.
        QStringLiteral("SELECT e.id, e.producto_id, e.lote_id, e.cantidad - COALESCE(p.suma, 0) AS cantidad FROM "
                       "existencias e LEFT JOIN (SELECT m.producto_id, m.lote_id, SUM(m.cantidad) AS suma FROM "
                       "movimientos m CROSS JOIN bandeja_salida b ON b.registro_id = m.id AND b.tabla = ? AND ") +
            sinEnviar(QStringLiteral("b")) +
            QStringLiteral(" WHERE m.producto_id IN (SELECT producto_id FROM existencias WHERE rowid > ? AND rowid <= "
                           "?) GROUP BY m.producto_id, m.lote_id) p ON p.producto_id = e.producto_id AND p.lote_id IS "
                           "e.lote_id WHERE e.rowid > ? AND e.rowid <= ? AND e.producto_id NOT IN (SELECT registro_id "
                           "FROM registros_ajenos) ORDER BY e.rowid"),
        {movimientos, desde, hasta, desde, hasta});
    const QString fecha = fechaHoraIso(relojDelSistema());
    QStringList ids;
    for (const auto& f : filas) {
        const qint64 cantidad = f.entero(QStringLiteral("cantidad"));
        // The id is derived from both stores and the stock row, so repeating a step finds the
        // movement already written and does not add it twice.
        const QString id = idExistenciaTraida(perdida, nueva, f.texto(QStringLiteral("id")));
        if (cantidad == 0 ||
            datos.seleccionarUnaONinguna(QStringLiteral("SELECT 1 AS x FROM movimientos WHERE id = ?"), {id})) {
            continue;
        }
        datos.movimientos().insertar(db::MovimientosCompanion{.id = id,
                                                              .productoId = f.texto(QStringLiteral("producto_id")),
                                                              .loteId = f.textoONulo(QStringLiteral("lote_id")),
                                                              .tipo = db::codigo(db::TipoMovimiento::inicial),
                                                              .cantidad = cantidad,
                                                              .fecha = fecha});
        ids << id;
    }
    // Queues just the movements added in this call; those found from an earlier run are not queued
    // again here.
    encolarSalidas(datos, db::TablaSalida::movimientos, ids, fecha);
}

// Records the whole current catalog as belonging to `tienda`. OR IGNORE passes over a record whose
// key is already there, which keeps the store noted for it earlier. The table name is joined into
// the text because SQL takes no parameter in that place.
void catalogoAjenoDe(db::BaseDatos& datos, const QString& tienda) {
    for (const db::TablaSalida t : db::kTablasCatalogo) {
        datos.actualizarRaw(
            QStringLiteral("INSERT OR IGNORE INTO registros_ajenos (registro_id, tienda) SELECT id, ? FROM ") +
                db::codigo(t),
            {tienda}, {kAjenos});
    }
}

void ponerTienda(db::BaseDatos& datos, const QString& tienda, const QStringList& ids) {
    for (qsizetype desde = 0; desde < ids.size(); desde += 500) {
        // The store goes in first since its "?" comes first in the statement; marcasDe then
        // appends the ids after it.
        db::Parametros valores{tienda};
        const QString marcas = marcasDe(ids.mid(desde, 500), valores);
        datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE id IN (") + marcas +
                                QLatin1Char(')'),
                            valores, {kBandeja});
    }
}

// Ids of rows sent up to and including `hasta`, whatever their store. The text search is widened
// to a whole second and the exact comparison follows: for 10:00:00.500 it searches below
// "10:00:01", then drops what was sent after .500.
QStringList enviadasHasta(db::BaseDatos& datos, Instante hasta) {
    QStringList r;
    const Instante siguiente = hasta + std::chrono::seconds(1);
    for (const auto& f : datos.seleccionar(QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE "
                                                          "enviado_en <> '' AND enviado_en < ?"),
                                           {fechaHoraIso(siguiente).left(19)})) {
        const auto m = leerFechaHoraIso(f.texto(QStringLiteral("enviado_en")));
        if (m && *m <= hasta) {
            r << f.texto(QStringLiteral("id"));
        }
    }
    return r;
}

// What waits for each other store; a store with nothing waiting has no entry. Sales are counted by
// distinct record because one sale can be queued more than once, for instance when encolarCambio
// adds a later change to it.
std::map<QString, EsperaDeTienda> esperanPorTienda(db::BaseDatos& datos) {
    std::map<QString, EsperaDeTienda> r;
    // Through the index of the rows waiting for other stores alone: never the linked store's waiting rows, nor the
    // other stores' rows they took.
    for (const auto& f : datos.seleccionar(
             QStringLiteral("SELECT tienda, COUNT(*) AS registros, COUNT(DISTINCT CASE WHEN tabla = ? THEN "
                            "registro_id END) AS ventas FROM bandeja_salida WHERE enviado_en IS NULL AND tienda "
                            "IS NOT NULL GROUP BY tienda"),
             {db::codigo(db::TablaSalida::ventas)})) {
        r[f.texto(QStringLiteral("tienda"))] = {f.entero(QStringLiteral("registros")),
                                                f.entero(QStringLiteral("ventas"))};
    }
    return r;
}

// The sent counterpart for sales: a store whose sent rows hold no sale has no entry, so a missing
// key means zero.
std::map<QString, qint64> ventasRecibidasPorTienda(db::BaseDatos& datos) {
    std::map<QString, qint64> r;
    for (const auto& f : datos.seleccionar(
             QStringLiteral("SELECT tienda, COUNT(DISTINCT registro_id) AS ventas FROM bandeja_salida WHERE tienda "
                            "IS NOT NULL AND tabla = ? AND enviado_en IS NOT NULL GROUP BY tienda"),
             {db::codigo(db::TablaSalida::ventas)})) {
        r[f.texto(QStringLiteral("tienda"))] = f.entero(QStringLiteral("ventas"));
    }
    return r;
}

// Without GROUP BY the counts come back as one row even from an empty table, so there is always a
// row to read.
RecibidasPorLaVinculada recibidasPorLaVinculada(db::BaseDatos& datos) {
    const auto f = datos.seleccionarUna(
        QStringLiteral("SELECT COUNT(*) AS registros, COUNT(DISTINCT CASE WHEN tabla = ? THEN registro_id END) AS "
                       "ventas FROM bandeja_salida WHERE enviado_en IS NOT NULL AND tienda IS NULL"),
        {db::codigo(db::TablaSalida::ventas)});
    return {f.entero(QStringLiteral("registros")), f.entero(QStringLiteral("ventas"))};
}

// Stamps the rows as sent, whichever store they are for, and leaves `marca` as it was.
void marcarEnvio(db::BaseDatos& datos, const QString& enviadoEn, const QStringList& ids) {
    constexpr qsizetype kPorSentencia = 500;
    for (qsizetype desde = 0; desde < ids.size(); desde += kPorSentencia) {
        db::Parametros valores{enviadoEn};
        const QString marcas = marcasDe(ids.mid(desde, kPorSentencia), valores);
        datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE id IN (") + marcas +
                                QLatin1Char(')'),
                            valores, {kBandeja});
    }
}

// Queues without naming a store, so the row goes to the linked one. A change to a record that may
// belong to another store goes through encolarCambio instead.
void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    datos.bandejaSalida().insertar(db::BandejaSalidaCompanion{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn});
}

// The other store a record was queued for, sent or still waiting; none when all its rows are the
// linked store's or it was never queued.
std::optional<QString> tiendaDelRegistro(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId) {
    // Through the index of the rows of other stores, empty on a till never linked to another store.
    const auto f = datos.seleccionarUnaONinguna(
        QStringLiteral("SELECT tienda FROM bandeja_salida WHERE tienda IS NOT NULL AND tabla = ? AND registro_id = ? "
                       "LIMIT 1"),
        {db::codigo(tabla), registroId});
    return f ? std::optional(f->texto(QStringLiteral("tienda"))) : std::nullopt;
}

namespace {

// Whether the till remembers `tienda` as made again without a copy (another store answered its link at that store's
// address): the stores it remembers, as sync/tiendas_de_caja.h writes them in the setting `tiendas`, read here as
// values (a setting that does not read remembers none).
bool tiendaReemplazada(db::BaseDatos& datos, const QString& tienda) {
    const auto texto = datos.leerConfig(QStringLiteral("tiendas"));
    if (!texto) {
        return false;
    }
    // With exceptions off, broken JSON gives a discarded value that is no object, and the check
    // below answers false.
    const auto j = nlohmann::json::parse(texto->toStdString(), nullptr, false);
    const auto otras = j.is_object() ? j.find("otras") : j.end();
    if (otras == j.end() || !otras->is_array()) {
        return false;
    }
    const std::string id = tienda.toStdString();
    for (const auto& o : *otras) {
        if (!o.is_object()) {
            continue;
        }
        const auto i = o.find("id");
        const auto r = o.find("reemplazada");
        // Only the JSON boolean true counts; a 1 or the text "true" does not.
        if (i != o.end() && *i == id && r != o.end() && *r == true) {
            return true;
        }
    }
    return false;
}

} // namespace

// Refuses with a state error when the record belongs to another store, and returns quietly
// otherwise. `documento` follows "Esta" in the message, so it has to be a feminine singular noun
// in Spanish, such as "venta".
void exigirDeLaTiendaVinculada(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId,
                               const QString& documento) {
    const auto tienda = tiendaDelRegistro(datos, tabla, registroId);
    // What a store made again without a copy held goes to the store made in its place, and so does its undoing.
    if (!tienda || tiendaReemplazada(datos, *tienda)) {
        return;
    }
    throw ErrorEstado(QStringLiteral("Esta %1 se registró con la caja conectada a otra tienda: solo se puede cancelar "
                                     "con la caja conectada otra vez a esa tienda.")
                          .arg(documento));
}

// Queues a later change under the store the record was first queued for. If that is another store,
// leerSinEnviar does not give the row out until traerEsperasDe or pasarFilasDeTienda moves it to
// the linked one.
void encolarCambio(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    db::BandejaSalidaCompanion fila{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn};
    if (const auto tienda = tiendaDelRegistro(datos, tabla, registroId)) {
        fila.tienda = *tienda;
    }
    datos.bandejaSalida().insertar(fila);
}

// Queues many records for the linked store in a single insert, each row with its own new id and
// all with the same `creadoEn`.
void encolarSalidas(db::BaseDatos& datos, db::TablaSalida tabla, const QStringList& registroIds,
                    const QString& creadoEn) {
    std::vector<db::BandejaSalidaCompanion> filas;
    filas.reserve(static_cast<size_t>(registroIds.size()));
    for (const auto& id : registroIds) {
        filas.push_back(db::BandejaSalidaCompanion{
            .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = id, .creadoEn = creadoEn});
    }
    datos.bandejaSalida().insertarVarios(filas);
}

} // namespace pos
