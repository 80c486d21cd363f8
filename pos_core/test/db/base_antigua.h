#pragma once

// Database files as earlier versions of the till wrote them, and a comparison of schemas that ignores the physical
// order of columns.

#include "db/conexion.h"
#include "db/esquema.h"
#include "db/firma_esquema.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace prueba {

using pos::db::columnasAgregadas;
using pos::db::existia;
using pos::db::FirmaEsquema;
using pos::db::firmaEsquema;

// Writes at `ruta` a file as the till wrote it at `version` (1 to 7): its tables, columns, indexes and triggers of
// that time, two rows in every table (three products) and the version in the header.
void escribirBaseAntigua(const QString& ruta, int version);

// The column names of a table in their physical order.
std::vector<std::string> columnasFisicas(pos::db::Conexion& c, const QString& tabla);

// Every row of every table that a file of `version` had, as text, in rowid order; only the columns of that version.
std::map<std::string, std::vector<std::string>> volcado(pos::db::Conexion& c, int version);

} // namespace prueba
