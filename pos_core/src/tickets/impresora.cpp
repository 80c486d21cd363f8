/*
 * Supplies the fixed Spanish words that open a printing error's text.
 */
#include "tickets/impresora.h"

namespace pos {

QString ErrorImpresion::prefijo() const {
    return QStringLiteral("No se pudo imprimir: ");
}

} // namespace pos
