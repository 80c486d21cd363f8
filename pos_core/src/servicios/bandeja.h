#pragma once

#include "db/tablas_bandeja.h"

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Marks a written row for upload: one outbox entry with a new id, unsent. Runs inside the caller's transaction.
void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn);

} // namespace pos
