#pragma once

#include "dominio/errores.h"

#include <QString>

#include <optional>
#include <string>

// The format of a store's data. Each backend numbers its own; a program opens a store of its format or an earlier
// one (and brings it up to its own), never one of a later format: it would write rows that a newer program reads
// otherwise, or set the format back. A store keeps, in its setting kAjusteVersion, the version of the program that
// gave it its format, so an older program can name the one it needs.
namespace pos::servidor {

namespace pg {
class Conexion;
}

inline constexpr const char* kAjusteVersion = "version_servidor";

// This program's version, as a store keeps it and a technician reads it ("0.9.5").
std::string versionPrograma();

// The refusal of a store whose format (`formato`) is past this program's (`propio`), kept in `donde` ("la carpeta
// …", "la base de datos … de PostgreSQL"): it names both versions (the store's, when it keeps one) and says that
// nothing of it was opened or changed.
ErrorEstado tiendaMasNueva(const QString& donde, qint64 formato, qint64 propio,
                           const std::optional<std::string>& version);

// The line an upgrade of a store's format leaves in the server's journal: where the store is, from which format to
// which, and the version that did it.
std::string formatoActualizado(const QString& donde, qint64 desde, qint64 hasta);

// The database (and its schema, when it is not "public") a connection works in, as a sentence names it.
QString lugarEnPostgres(pg::Conexion& c);

} // namespace pos::servidor
