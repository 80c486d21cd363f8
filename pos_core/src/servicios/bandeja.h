#pragma once

#include "db/base_datos.h"

namespace pos {

// Marks a written row for upload: one outbox entry with a new id, unsent. Runs inside the caller's transaction.
void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn);

} // namespace pos
