#pragma once

// The stored-code helpers under the table layer's namespace, so that `db::codigo(...)` and
// `db::desdeCodigo<...>(...)` read as before; the declaration itself lives in the domain (dominio/codigo.h).

#include "dominio/codigo.h"

namespace pos::db {

using ::pos::codigo;
using ::pos::desdeCodigo;
using ::pos::etiqueta;
using ::pos::tieneEtiqueta;
using ::pos::todos;

} // namespace pos::db
