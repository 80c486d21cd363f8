#pragma once

#include "db/columna.h"

#include <vector>

namespace pos::db {

class Conexion;

inline constexpr int kVersionEsquema = 8;

struct Indice {
    const char* nombre;
    const char* sql;
};

// The tables in creation order, and the indexes after them.
const std::vector<const DescriptorTabla*>& tablasEsquema();
const std::vector<Indice>& indicesEsquema();
// One table or index by its SQL name; a name outside the schema is a programming error.
const DescriptorTabla& tablaEsquema(const QString& nombre);
const Indice& indiceEsquema(const QString& nombre);

// The 18 catalogue triggers: after every insert ("alta") and update ("cambio") of a catalogue table, one outbox
// row for the changed row, unless downloaded rows are being applied (setting `aplicando_bajada` = "1").
std::vector<QString> sentenciasDisparadoresCatalogo();
// Creates them; a file that has them already keeps them as they are.
void crearDisparadoresCatalogo(Conexion& c);

// One statement per catalogue table that queues every row the table holds (the upgrade that brings the triggers).
std::vector<QString> sentenciasRellenoBandeja();

// Creates every table, index and trigger of a new file. Runs inside the caller's transaction.
void crearEsquema(Conexion& c);

// Brings a file at version 1 to 7 up to the current one. Runs inside the caller's transaction.
void actualizarEsquema(Conexion& c, int desde);

} // namespace pos::db
