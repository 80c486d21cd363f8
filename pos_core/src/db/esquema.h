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

// What the upgrades brought, by the first version that has it: the photos table, the index on `categoria`, the
// catalogue triggers and the added columns (in the order in which the upgrades add them).
inline constexpr int kVersionFotos = 2;
inline constexpr int kVersionIndiceCategoria = 3;
inline constexpr int kVersionDisparadores = 5;
struct ColumnaAgregada {
    int version;
    const char* tabla;
    const char* columna;
};
const std::vector<ColumnaAgregada>& columnasAgregadas();
// Whether a file of `version` has the table (no column given) or the table's column.
bool existia(int version, const QString& tabla, const QString& columna = {});

// Creates every table, index and trigger that a new file of `version` has (the current one unless told).
// Runs inside the caller's transaction.
void crearEsquema(Conexion& c, int version = kVersionEsquema);

// Brings a file at version 1 to 7 up to the current one. Runs inside the caller's transaction.
void actualizarEsquema(Conexion& c, int desde);

} // namespace pos::db
