#pragma once

#include "dominio/impuesto_adicional.h"
#include "dominio/sesion.h"

#include <QString>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Settings key of the extra tax.
inline const QString kClaveImpuestoAdicional = QStringLiteral("impuesto_adicional");

// The extra tax of this till; the inactive tax when none is stored or the stored text cannot be read.
ImpuestoAdicional leerImpuestoAdicional(db::BaseDatos& datos);

// Checks and stores the extra tax (an inactive one too). Needs `configurar`.
void guardarImpuestoAdicional(db::BaseDatos& datos, const ImpuestoAdicional& impuesto, const Sesion& sesion);

} // namespace pos
