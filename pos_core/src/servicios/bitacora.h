#pragma once

#include "db/tablas_bandeja.h"
#include "dominio/fechas.h"

#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Writes one audit event of this till and queues it for upload. Runs inside the caller's transaction when there
// is one. Fails with a state error when the till has no device id yet.
void registrarEvento(db::BaseDatos& datos, db::AccionBitacora accion, Instante fecha,
                     const std::optional<QString>& usuarioId, const std::optional<QString>& detalle = std::nullopt,
                     const std::optional<QString>& referenciaId = std::nullopt);

} // namespace pos
