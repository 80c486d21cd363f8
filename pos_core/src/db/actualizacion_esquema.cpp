#include "db/conexion.h"
#include "db/esquema.h"
#include "dominio/errores.h"

namespace pos::db {

void actualizarEsquema(Conexion&, int desde) {
    throw ErrorEstado(QStringLiteral("No se puede actualizar una base de datos de la versión %1.").arg(desde));
}

} // namespace pos::db
