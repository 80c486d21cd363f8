#pragma once

#include "db/columna.h"

#include <vector>

namespace pos::db {

class Conexion;

inline constexpr int kVersionEsquema = 7;

struct Indice {
    const char* nombre;
    const char* sql;
};

// The tables in creation order, and the indexes after them.
const std::vector<const DescriptorTabla*>& tablasEsquema();
const std::vector<Indice>& indicesEsquema();

// Creates every table and index of a new file. Runs inside the caller's transaction.
void crearEsquema(Conexion& c);

} // namespace pos::db

namespace pos::db {

// Brings a file at an older schema version up to the current one. Runs inside the caller's transaction.
void actualizarEsquema(Conexion& c, int desde);

} // namespace pos::db
