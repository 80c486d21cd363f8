#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace pos {

// What users type into optional fields is stored trimmed, and as none when nothing is left.
std::optional<QString> textoLimpio(const std::optional<QString>& texto);
// The same, in upper case (codes such as an RFC).
std::optional<QString> limpiarMayusculas(const std::optional<QString>& texto);

// The longest text a search looks for: the longest column that text searches read (names, 200 characters). A
// scanner or a paste can send far more, and nothing stored is longer.
constexpr qsizetype kLargoMaximoBusqueda = 200;

// The text a search looks for: trimmed and cut to kLargoMaximoBusqueda characters (never inside a surrogate pair).
// Every other character is looked for as typed ("100% natural", "agua_mineral"): searches compare text, they match
// no pattern.
QString textoBusqueda(const QString& texto);

// A text as searches compare it: letters without their accents and in lower case, compatibility forms taken apart
// ("María LÓPEZ" and "maria lopez" fold alike, "ﬁ" folds as "fi"); every other character, a control character
// included, stays as it is.
QString plegarTexto(const QString& texto);

// plegarTexto over UTF-8, appended to `destino`. A byte that is not part of a UTF-8 sequence is copied as it is.
void plegarUtf8(std::string_view texto, std::string& destino);

// Whether the UTF-8 text, folded, holds `buscado` (folded already, in UTF-8). The database's search function asks it
// of every name it reads: a text of ASCII alone is compared where it lies, any other is folded into `memoria` first.
bool contienePlegado(std::string_view texto, std::string_view buscado, std::string& memoria);

} // namespace pos
