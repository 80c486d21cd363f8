/*
 * Writes a user as text with the PIN hash masked; one `arg` call fills all the markers, so a `%1`
 * inside a name is not replaced.
 */
#include "dominio/usuario.h"

namespace pos {

QString Usuario::aTexto() const {
    return QStringLiteral("Usuario(id: %1, nombre: %2, pinHash: ********, rol: %3, activo: %4, actualizadoEn: %5)")
        .arg(id, nombre, rol, activo ? QStringLiteral("true") : QStringLiteral("false"), actualizadoEn);
}

} // namespace pos
