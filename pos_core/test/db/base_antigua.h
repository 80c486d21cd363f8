#pragma once

// Database files as earlier versions of the till wrote them, and a comparison of schemas that ignores the physical
// order of columns.

#include "db/conexion.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace prueba {

// A column that files older than `version` lack, in the order in which the upgrades add them.
struct ColumnaAgregada {
    int version;
    const char* tabla;
    const char* columna;
};
const std::vector<ColumnaAgregada>& columnasAgregadas();

// Whether a file written at `version` has the column (or, with an empty column, the table).
bool existia(int version, const QString& tabla, const QString& columna = {});

// Writes at `ruta` a file as the till wrote it at `version` (1 to 7): its tables, columns, indexes and triggers of
// that time, two rows in every table (three products) and the version in the header.
void escribirBaseAntigua(const QString& ruta, int version);

// The schema of a file: each table's column definitions and constraints as a set, and the exact text of each index
// and trigger.
struct FirmaEsquema {
    std::map<std::string, std::multiset<std::string>> tablas;
    std::map<std::string, std::string> indices;
    std::map<std::string, std::string> disparadores;
    bool operator==(const FirmaEsquema&) const = default;
};
FirmaEsquema firmaEsquema(pos::db::Conexion& c);

// The column names of a table in their physical order.
std::vector<std::string> columnasFisicas(pos::db::Conexion& c, const QString& tabla);

// Every row of every table that a file of `version` had, as text, in rowid order; only the columns of that version.
std::map<std::string, std::vector<std::string>> volcado(pos::db::Conexion& c, int version);

} // namespace prueba
