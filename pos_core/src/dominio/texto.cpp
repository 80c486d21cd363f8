#include "dominio/texto.h"

namespace pos {

std::optional<QString> textoLimpio(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    QString t = texto->trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

} // namespace pos
