#pragma once

#include <QString>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Settings of the till's identity.
inline const QString kClaveDispositivo = QStringLiteral("dispositivo_id");
inline const QString kClaveSerie = QStringLiteral("serie");

// The till's device id, created with the folio series "A" on the very first start (both in one transaction, so a
// till never ends up with an id and no series). Being the first statement of a run, it also opens, creates or
// upgrades the database file.
QString inicializarDispositivo(db::BaseDatos& datos);

// The till's device id, for operations that stamp it on their rows; a state error when the till was never started.
QString exigirDispositivo(db::BaseDatos& datos);

} // namespace pos
