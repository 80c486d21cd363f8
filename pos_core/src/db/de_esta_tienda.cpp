#include "db/de_esta_tienda.h"

namespace pos::db {

QString sqlDeEstaTienda(const QString& columnaId) {
    // One look-up of the table's key per row: nothing to read for a till that holds no other store's rows.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM registros_ajenos WHERE registros_ajenos.registro_id = ") +
           columnaId + QLatin1Char(')');
}

Condicion deEstaTienda(ColumnaRef id) {
    return {sqlDeEstaTienda(id.calificada()), {}};
}

} // namespace pos::db
