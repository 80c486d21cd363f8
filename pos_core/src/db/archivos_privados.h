#pragma once

#include <QString>

// The files that hold a shop's data (the till's database with its users' PIN hashes, its backups, the store
// server's database and key) are readable by their owner only: 0600, and 0700 for the folders made for them, on
// POSIX. On Windows the user's own folders already keep other users out, and these do nothing.
namespace pos::db {

// Creates the file empty, already private, when it is missing; tightens it when it exists. Best effort: a file
// that cannot be changed (another owner's) is left to the caller's own open, which reports the real trouble.
void prepararArchivoPrivado(const QString& ruta);
// Tightens the file when it exists.
void restringirArchivo(const QString& ruta);
// A database file and the journal files that SQLite keeps beside it ("-wal", "-shm", "-journal").
void restringirBaseDeDatos(const QString& ruta);
// Creates the folder with its missing parents; the folder itself, when it is made here, is 0700. An existing
// folder (one the user chose) is left as it is. False when it could not be made.
bool crearCarpetaPrivada(const QString& ruta);

} // namespace pos::db
