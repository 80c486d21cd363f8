#include "servicios/bandeja.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/ids.h"

namespace pos {

void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    datos.bandejaSalida().insertar(db::BandejaSalidaCompanion{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn});
}

} // namespace pos
