#pragma once

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"

#include <QString>

namespace pos {

// Marks a written row for upload: one outbox entry with a new id, unsent. Runs inside the caller's transaction. The
// operations that write rows go through insertarYEncolar and actualizarYEncolar instead.
void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn);
// The same for many rows of one table, in multi-row inserts.
void encolarSalidas(db::BaseDatos& datos, db::TablaSalida tabla, const QStringList& registroIds,
                    const QString& creadoEn);

// A table that the operations writing it must queue themselves: uploaded, and not a catalogue table (triggers queue
// those). Writing any other table through the two functions below fails to compile.
template <class D>
concept TablaEncolada = db::encoladaPorOperacion<D>();

// Writes a row of an uploaded table and queues it for upload, both or neither (in a savepoint of the caller's
// transaction, or in a transaction of their own): a row written without its outbox entry would never reach the
// store server. Gives the row as stored.
template <TablaEncolada D>
typename D::TipoFila insertarYEncolar(db::TablaBd<D> tabla, const typename D::TipoParcial& fila,
                                      const QString& creadoEn) {
    constexpr db::TablaSalida salida = *db::salidaDe<D>();
    db::BaseDatos& datos = tabla.base();
    return datos.transaccion([&] {
        auto guardada = tabla.insertarDevolviendo(fila);
        encolarSalida(datos, salida, guardada.id, creadoEn);
        return guardada;
    });
}

// Changes the row with that id to the present values of `cambios` and queues it for upload, both or neither.
template <TablaEncolada D>
void actualizarYEncolar(db::TablaBd<D> tabla, const typename D::TipoParcial& cambios, const QString& id,
                        const QString& creadoEn) {
    constexpr db::TablaSalida salida = *db::salidaDe<D>();
    db::BaseDatos& datos = tabla.base();
    datos.transaccion([&] {
        tabla.actualizar(cambios, db::igual(D::c::id, id));
        encolarSalida(datos, salida, id, creadoEn);
    });
}

} // namespace pos
