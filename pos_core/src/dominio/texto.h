#pragma once

#include <QString>

#include <optional>

namespace pos {

// What users type into optional fields is stored trimmed, and as none when nothing is left.
std::optional<QString> textoLimpio(const std::optional<QString>& texto);

} // namespace pos
