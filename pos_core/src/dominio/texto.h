#pragma once

#include <QString>

#include <optional>

namespace pos {

// What users type into optional fields is stored trimmed, and as none when nothing is left.
std::optional<QString> textoLimpio(const std::optional<QString>& texto);
// The same, in upper case (codes such as an RFC).
std::optional<QString> limpiarMayusculas(const std::optional<QString>& texto);

// The longest text a search looks for: the longest column that text searches read (names, 200 characters). A
// scanner or a paste can send far more, and SQLite refuses a LIKE pattern past 50,000 bytes.
constexpr qsizetype kLargoMaximoBusqueda = 200;

// The LIKE pattern of a text search: the text trimmed, without LIKE's wildcards, cut to kLargoMaximoBusqueda
// characters (never inside a surrogate pair), between "%" signs.
QString patronBusqueda(const QString& texto);

} // namespace pos
