/*
 * Stores an audit event and its outbox entry together, so that neither exists without the other;
 * callers such as the cash shift operations pass the id of the row the event is about.
 */
#include "servicios/bitacora.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servicios/dispositivo.h"

namespace pos {

void registrarEvento(db::BaseDatos& datos, db::AccionBitacora accion, Instante fecha,
                     const std::optional<QString>& usuarioId, const std::optional<QString>& detalle,
                     const std::optional<QString>& referenciaId) {
    // Asked for before the insert, so a till without a device id fails with nothing written here.
    const QString dispositivo = exigirDispositivo(datos);
    // One text serves as the event's date and as its outbox entry's creation time, so the two
    // agree.
    const QString texto = fechaHoraIso(fecha);
    insertarYEncolar(datos.bitacora(),
                     db::BitacoraCompanion{.id = nuevoId(),
                                           .dispositivoId = dispositivo,
                                           .usuarioId = usuarioId,
                                           .accion = db::codigo(accion),
                                           .detalle = detalle,
                                           .referenciaId = referenciaId,
                                           .fecha = texto},
                     texto);
}

} // namespace pos
