#pragma once

#include "db/condicion.h"

#include <QString>

namespace pos::db {

// Whether a catalogue row is the linked store's, to offer, search, list and count as this store's: it is unless this
// till holds it as another store's (`registros_ajenos`: rows of a store it was linked to before, see sync/marcas.h).
// A till that never saw two stores holds none, and then nothing is left out.
//
// Over the qualified id column of the row (`"productos"."id"`, `p.id`): an SQL text for a raw query, and the same as
// a condition for the table layer.
QString sqlDeEstaTienda(const QString& columnaId);
Condicion deEstaTienda(ColumnaRef id);

} // namespace pos::db
