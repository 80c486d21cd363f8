/*
 * Changes stock by writing a signed movement and adding it to a running balance, and answers stock
 * and sales questions from those two tables. registrar is the path for a single movement;
 * ajustarAConteo and bajaPorCaducidad work out a quantity and send it through registrar inside
 * their own transaction. registrarIniciales does the same work in bulk without reading balances.
 * Stock is read from the balance rows, whereas sales figures are summed from the movements.
 * Quantities are whole thousandths of a unit, so 1500 means 1.5.
 */
#include "servicios/inventario.h"

#include "db/condicion.h"
#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "dominio/texto.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/catalogo.h"
#include "servicios/dispositivo.h"
#include "servicios/existencias_distintas.h"

#include <QSet>

#include <chrono>

namespace pos {

namespace {

// How many ids go into one IN list. Longer lists are split over several queries and the results
// merged, which bounds the number of values bound per statement.
constexpr qsizetype kTrozoIds = 500;

// The ids without repeats, in their first order.
QStringList sinRepetir(const QStringList& ids) {
    QStringList unicos;
    QSet<QString> vistos;
    for (const auto& id : ids) {
        if (!vistos.contains(id)) {
            vistos.insert(id);
            unicos << id;
        }
    }
    return unicos;
}

// Placeholders for an IN list: 3 gives "?,?,?". A count of 0 gives an empty text, so
// vendidoEn30Dias returns early when it has no ids.
QString marcas(qsizetype n) {
    QStringList m;
    m.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        m << QStringLiteral("?");
    }
    return m.join(QLatin1Char(','));
}

} // namespace

namespace {

// Adds the balances of `filas` rows (id, product, batch, quantity, time: five values each) by one additive upsert.
void sumarExistencias(db::BaseDatos& datos, qsizetype filas, const db::Parametros& valores) {
    QStringList grupos;
    grupos.reserve(filas);
    for (qsizetype i = 0; i < filas; ++i) {
        grupos << QStringLiteral("(?, ?, ?, ?, ?)");
    }
    // A new id gets its row with the quantity as given; an existing one has it added: a stored
    // 2000 and an incoming -500 leave 1500. In the update, the bare cantidad is the stored value
    // and excluded.cantidad the incoming one. The values must come in the column order named here,
    // five for each group.
    datos.insertarRaw(QStringLiteral("INSERT INTO existencias (id, producto_id, lote_id, cantidad, actualizado_en) "
                                     "VALUES ") +
                          grupos.join(QStringLiteral(", ")) +
                          QStringLiteral(" ON CONFLICT(id) DO UPDATE SET cantidad = cantidad + excluded.cantidad, "
                                         "actualizado_en = excluded.actualizado_en"),
                      valores, {QStringLiteral("existencias")});
}

} // namespace

void sumarExistencia(db::BaseDatos& datos, const QString& productoId, const std::optional<QString>& loteId,
                     qint64 cantidad, const QString& fecha) {
    // The row id is derived from product and batch, so a second movement of the same pair meets
    // the conflict on id and adds to that row instead of creating another.
    sumarExistencias(datos, 1, {idExistencia(productoId, loteId), productoId, loteId, cantidad, fecha});
}

namespace {

db::MovimientosCompanion movimientoNuevo(qint64 cantidad, const QString& productoId, db::TipoMovimiento tipo,
                                         const OpcionesMovimiento& opciones, const std::optional<QString>& dispositivo,
                                         const QString& fecha) {
    std::optional<QString> documentoTipo;
    if (opciones.documentoTipo) {
        documentoTipo = db::codigo(*opciones.documentoTipo);
    }
    return db::MovimientosCompanion{.id = nuevoId(),
                                    .productoId = productoId,
                                    .loteId = opciones.loteId,
                                    .tipo = db::codigo(tipo),
                                    .cantidad = cantidad,
                                    .documentoTipo = documentoTipo,
                                    .documentoId = opciones.documentoId,
                                    .dispositivoId = dispositivo,
                                    .fecha = fecha,
                                    .revisar = opciones.revisar};
}

} // namespace

db::Movimiento ServicioInventario::registrar(qint64 cantidad, const QString& productoId, db::TipoMovimiento tipo,
                                             const OpcionesMovimiento& opciones) {
    if (cantidad == 0) {
        throw ErrorArgumento(QStringLiteral("Movimiento con cantidad cero"));
    }
    // Neither the movement nor the balance it leaves may leave the till's range: the database would turn an
    // overflowing balance into a floating-point number.
    exigirCantidad(cantidad);
    // The sum itself is dropped; the call is made for its range check. It has to run before the
    // writes and looks at the balance of this batch, which is the row that will change.
    sumarCantidades(existenciaDe(productoId, opciones.loteId), cantidad);
    const QString fecha = fechaHoraIso(m_reloj());
    auto movimiento = insertarYEncolar(
        m_datos.movimientos(),
        movimientoNuevo(cantidad, productoId, tipo, opciones, m_datos.leerConfig(kClaveDispositivo), fecha), fecha);
    // Uses the same time text as the movement and its queue entry, so the balance's update time
    // equals the time of the movement that caused it.
    sumarExistencia(m_datos, productoId, opciones.loteId, cantidad, fecha);
    return movimiento;
}

void ServicioInventario::registrarIniciales(const std::vector<std::pair<QString, qint64>>& existencias,
                                            const std::optional<QString>& dispositivo, const QString& fecha) {
    // The loop below only fills three parallel lists: the movements, their ids for the queue, and
    // five balance values per product. Every quantity is checked there, so a bad one throws before
    // this method has written anything.
    std::vector<db::MovimientosCompanion> movimientos;
    movimientos.reserve(existencias.size());
    QStringList ids;
    db::Parametros saldos;
    for (const auto& [productoId, cantidad] : existencias) {
        if (cantidad == 0) {
            throw ErrorArgumento(QStringLiteral("Movimiento con cantidad cero"));
        }
        exigirCantidad(cantidad);
        movimientos.push_back(
            movimientoNuevo(cantidad, productoId, db::TipoMovimiento::inicial, {}, dispositivo, fecha));
        ids << movimientos.back().id.valor();
        saldos.insert(saldos.end(),
                      {idExistencia(productoId, std::nullopt), productoId, db::ValorSql(), cantidad, fecha});
    }
    if (existencias.empty()) {
        return;
    }
    m_datos.movimientos().insertarVarios(movimientos);
    encolarSalidas(m_datos, db::TablaSalida::movimientos, ids, fecha);
    // i counts rows while saldos counts values, hence the factor 5. If a first pass took 800 rows,
    // it would use values 0 to 3999 and the next pass would start at value 4000. The order of
    // values set in the loop above must therefore match the columns of sumarExistencias.
    for (size_t i = 0, n = 0; i < existencias.size(); i += n) {
        // Chunks well under SQLite's smallest default limit of bound values.
        n = db::filasPorSentencia(existencias.size() - i, 4096);
        sumarExistencias(m_datos, static_cast<qsizetype>(n),
                         db::Parametros(saldos.begin() + static_cast<qsizetype>(i * 5),
                                        saldos.begin() + static_cast<qsizetype>((i + n) * 5)));
    }
}

qint64 ServicioInventario::existencia(const QString& productoId) {
    return m_datos.existencias()
        .sumar(db::ExistenciasTable::c::cantidad, db::igual(db::ExistenciasTable::c::productoId, productoId))
        .value_or(0);
}

qint64 ServicioInventario::existenciaDe(const QString& productoId, const std::optional<QString>& loteId) {
    const auto fila =
        m_datos.existencias().unicaONinguna(db::igual(db::ExistenciasTable::c::id, idExistencia(productoId, loteId)));
    return fila ? fila->cantidad : 0;
}

QHash<QString, qint64> ServicioInventario::existenciasDe(const QStringList& productoIds) {
    QHash<QString, qint64> r;
    const QStringList ids = sinRepetir(productoIds);
    for (qsizetype i = 0; i < ids.size(); i += kTrozoIds) {
        db::Parametros trozo(ids.begin() + i, ids.begin() + std::min(i + kTrozoIds, ids.size()));
        for (const auto& [producto, suma] :
             m_datos.existencias().sumarPor(db::ExistenciasTable::c::cantidad, db::ExistenciasTable::c::productoId,
                                            db::en(db::ExistenciasTable::c::productoId, trozo))) {
            r.insert(producto.aTexto(), suma);
        }
    }
    return r;
}

std::vector<qint64>
ServicioInventario::existenciasDeLotes(const std::vector<std::pair<QString, std::optional<QString>>>& pares) {
    // This list keeps the caller's order and repeats, and the answer is built from it at the end.
    // Only the distinct ids are queried: for the pairs A, B, A two rows are read and three figures
    // returned, the first and third equal.
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(pares.size()));
    for (const auto& [productoId, loteId] : pares) {
        ids << idExistencia(productoId, loteId);
    }
    const QStringList distintos = sinRepetir(ids);
    QHash<QString, qint64> porId;
    for (qsizetype i = 0; i < distintos.size(); i += kTrozoIds) {
        const db::Parametros trozo(distintos.begin() + i,
                                   distintos.begin() + std::min(i + kTrozoIds, distintos.size()));
        for (const auto& e : m_datos.existencias().lista(db::en(db::ExistenciasTable::c::id, trozo))) {
            porId.insert(e.id, e.cantidad);
        }
    }
    std::vector<qint64> r;
    r.reserve(pares.size());
    for (const auto& id : ids) {
        // A pair without a balance row is missing from the hash and counts as 0, so the result has
        // as many entries as the request.
        r.push_back(porId.value(id, 0));
    }
    return r;
}

QHash<QString, qint64> ServicioInventario::vendidoEn30Dias(const QStringList& productoIds) {
    QHash<QString, qint64> r;
    const QStringList ids = sinRepetir(productoIds);
    if (ids.isEmpty()) {
        return r;
    }
    // 2,592,000 seconds are 30 days of 24 hours, so the window starts at the present time of day
    // 30 days back, not at midnight. The query compares this value as text with the stored times,
    // so both must be written in the same sortable format.
    const QString desde = fechaHoraIso(m_reloj() - std::chrono::seconds(2'592'000));
    for (qsizetype i = 0; i < ids.size(); i += kTrozoIds) {
        const qsizetype fin = std::min(i + kTrozoIds, ids.size());
        // The order follows the question marks of the statement: type, start time, then the ids of
        // this chunk.
        db::Parametros parametros{QStringLiteral("venta"), desde};
        parametros.insert(parametros.end(), ids.begin() + i, ids.begin() + fin);
        // Sales are booked as negative movements, so the sum is negated: -2000 and -1000 give 3000
        // sold. Movements of other types are left out, whatever their sign.
        const auto filas = m_datos.seleccionar(
            QStringLiteral("SELECT producto_id, -SUM(cantidad) AS vendido FROM movimientos WHERE tipo = ? AND fecha "
                           ">= ? AND producto_id IN (") +
                marcas(fin - i) + QStringLiteral(") GROUP BY producto_id"),
            parametros);
        for (const auto& f : filas) {
            r.insert(f.texto(QStringLiteral("producto_id")), f.entero(QStringLiteral("vendido")));
        }
    }
    return r;
}

QHash<QString, double> ServicioInventario::ventaDiaria(const QStringList& productoIds) {
    QHash<QString, double> r;
    const QHash<QString, qint64> vendido = vendidoEn30Dias(productoIds);
    for (auto it = vendido.cbegin(); it != vendido.cend(); ++it) {
        // The divisor stays 30 however few days had sales: 45000 sold gives 1500 a day, which is
        // 1.5 units.
        r.insert(it.key(), static_cast<double>(it.value()) / 30.0);
    }
    return r;
}

qint64 ServicioInventario::ajustarAConteo(const Sesion& sesion, const QString& productoId, qint64 contada) {
    sesion.exigir(Permiso::administrarCatalogo);
    if (contada < 0) {
        throw ErrorArgumento(QStringLiteral("La existencia contada no puede ser negativa"));
    }
    exigirCantidad(contada);
    const auto producto = exigirProducto(m_datos, productoId);
    // The difference is booked below without a batch, so for a product with batches it could not
    // be assigned to the right one.
    if (producto.manejaLotes) {
        throw ErrorArgumento(producto.nombre + QStringLiteral(" maneja lotes: ajústalo por lote"));
    }
    if (producto.esKit) {
        throw ErrorArgumento(QStringLiteral("Un kit no tiene existencia propia"));
    }
    // The stock is read and corrected in one transaction, so the difference is taken from the very
    // balance it is added to, and the movement, balance and log entry stand or fall together.
    return m_datos.transaccion([&]() -> qint64 {
        existenciaContada(m_datos, productoId); // counted: whatever another till gave the store, this figure stands
        // Counted minus recorded: a count of 8000 against a stock of 10000 books -2000. The
        // subtraction is made after existenciaContada has run, so it works with the stock as that
        // call leaves it.
        const qint64 diferencia = restarCantidades(contada, existencia(productoId));
        if (diferencia == 0) {
            return 0;
        }
        registrar(diferencia, productoId, db::TipoMovimiento::ajuste,
                  {.documentoTipo = db::DocumentoMovimiento::conteo});
        // Only a gain needs its sign added, as a loss already carries a minus: the log shows
        // "+2.0" or "-2.0".
        registrarEvento(m_datos, db::AccionBitacora::ajusteInventario, m_reloj(), sesion.usuario.id,
                        producto.nombre + QStringLiteral(": ") + (diferencia > 0 ? QStringLiteral("+") : QString()) +
                            cantidadConDecimal(diferencia),
                        productoId);
        return diferencia;
    });
}

qint64 ServicioInventario::bajaPorCaducidad(const Sesion& sesion, const QString& loteId) {
    sesion.exigir(Permiso::administrarCatalogo);
    const auto encontrado = m_datos.lotes().unicaONinguna(db::igual(db::LotesTable::c::id, loteId));
    if (!encontrado) {
        throw ErrorArgumento(QStringLiteral("Lote inexistente"));
    }
    const db::Lote& lote = *encontrado;
    // The expiry is read as the expiries report reads it; one that cannot be read at all does not hold it back.
    const auto vence = leerFechaFlexible(lote.caducidad);
    // The expiry day itself still counts as good: a batch dated today is refused here and can be
    // written off from tomorrow.
    if (vence && !(*vence < fechaLocal(m_reloj()))) {
        throw ErrorArgumento(QStringLiteral("El lote ") + lote.codigo + QStringLiteral(" todavía no caduca"));
    }
    return m_datos.transaccion([&]() -> qint64 {
        const qint64 cantidad = existenciaDe(lote.productoId, lote.id);
        // Covers an empty batch and also a negative balance, which a write-off would otherwise
        // turn into an entry of stock.
        if (cantidad < 1) {
            return 0;
        }
        // The balance was read in this same transaction, so taking off exactly that amount leaves
        // the batch at 0. With 7500 left, the movement is -7500 and the caller gets 7500.
        const auto movimiento = registrar(-cantidad, lote.productoId, db::TipoMovimiento::merma,
                                          {.loteId = lote.id, .documentoTipo = db::DocumentoMovimiento::caducidad});
        registrarEvento(m_datos, db::AccionBitacora::mermaCaducidad, m_reloj(), sesion.usuario.id,
                        QStringLiteral("Lote ") + lote.codigo + QStringLiteral(" (caducó ") + lote.caducidad +
                            QStringLiteral("): ") + cantidadConDecimal(cantidad),
                        movimiento.id);
        return cantidad;
    });
}

QString cantidadConDecimal(qint64 milesimas) {
    // A whole number of units gets ".0" appended, so 2000 reads "2.0", while 1250 already has its
    // decimals. The remainder is 0 for negative whole units too, so -2000 is treated alike.
    return formatearCantidad(milesimas) + (milesimas % 1000 == 0 ? QStringLiteral(".0") : QString());
}

db::Movimiento ServicioInventario::registrarAparte(qint64 cantidad, const QString& productoId, db::TipoMovimiento tipo,
                                                   const OpcionesMovimiento& opciones) {
    // registrar opens no transaction itself; this gives a lone movement the one that ties it to
    // its queue entry and balance.
    return m_datos.transaccion([&] { return registrar(cantidad, productoId, tipo, opciones); });
}

std::vector<db::Lote> ServicioInventario::lotesDesde(const QString& productoId, const QString& desde) {
    // Expiries are compared and sorted as stored text, which agrees with calendar order for the
    // YYYY-MM-DD form.
    return m_datos.lotes().lista(db::igual(db::LotesTable::c::productoId, productoId) &&
                                     db::mayorIgual(db::LotesTable::c::caducidad, desde),
                                 {db::asc(db::LotesTable::c::caducidad)});
}

std::vector<db::Producto> ServicioInventario::productosConExistencia(const QString& texto) {
    using P = db::ProductosTable;
    const QString buscado = textoBusqueda(texto);
    db::Condicion donde = db::igual(P::c::activo, true) && db::igual(P::c::esKit, false) &&
                          db::igual(P::c::sinInventario, false) && db::deEstaTienda(P::c::id);
    // The price condition applies only to the unfiltered list, so a product priced at 0 can still
    // be found by searching for its name or barcode.
    if (buscado.isEmpty()) {
        donde = donde && db::mayor(P::c::precio, 0);
    } else {
        // The name is searched with the folded text, whereas the barcode is compared with the
        // unfolded one and must match in full.
        donde = donde && (db::contiene(P::c::nombre, plegarTexto(buscado)) || db::igual(P::c::codigoBarras, buscado));
    }
    return m_datos.productos().lista(donde, {db::asc(P::c::nombre)});
}

} // namespace pos
