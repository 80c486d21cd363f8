#pragma once

#include "db/columna.h"

#include <vector>

namespace pos::db {

class Conexion;

inline constexpr int kVersionEsquema = 10;

struct Indice {
    const char* nombre;
    const char* sql;
    int desde = 1; // the first version that has it
};

// The tables in creation order, and the indexes after them.
const std::vector<const DescriptorTabla*>& tablasEsquema();
const std::vector<Indice>& indicesEsquema();
// One table or index by its SQL name; a name outside the schema is a programming error.
const DescriptorTabla& tablaEsquema(const QString& nombre);
const Indice& indiceEsquema(const QString& nombre);

// The 18 catalogue triggers: after every insert ("alta") and update ("cambio") of a catalogue table, one outbox
// row for the changed row, unless downloaded rows are being applied (setting `aplicando_bajada` = "1"); from the
// version that keeps each row's store, the row is queued for the store that `registros_ajenos` names for it, if any.
std::vector<QString> sentenciasDisparadoresCatalogo(int version = kVersionEsquema);
// Creates them as a file of `version` has them; a file that has them already keeps them as they are.
void crearDisparadoresCatalogo(Conexion& c, int version = kVersionEsquema);
// Drops them (the upgrade that changes them).
void quitarDisparadoresCatalogo(Conexion& c);

// One statement per catalogue table that queues every row the table holds (the upgrade that brings the triggers), in
// the order of kTablasCatalogo: parents first. With `soloSi`, only the rows it holds for: an SQL condition on the
// table's row, named `x`, where `%1` stands for the table's name.
std::vector<QString> sentenciasRellenoBandeja(const QString& soloSi = {});

// What the upgrades brought, by the first version that has it: the photos table, the index on `categoria`, the
// catalogue triggers and the added columns (in the order in which the upgrades add them).
inline constexpr int kVersionFotos = 2;
inline constexpr int kVersionIndiceCategoria = 3;
inline constexpr int kVersionDisparadores = 5;
// Each outbox row's store and waiting mark, the catalogue rows of other stores and the triggers that read them.
inline constexpr int kVersionTiendas = 9;
// The indexes of the outbox rows waiting to go up, looked up by their row and counted without reading the rows.
inline constexpr int kVersionEsperas = 10;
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

// Brings a file at version 1 to 9 up to the current one. Runs inside the caller's transaction.
void actualizarEsquema(Conexion& c, int desde);

} // namespace pos::db
