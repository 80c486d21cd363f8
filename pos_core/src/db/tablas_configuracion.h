#pragma once

#include "db/tabla.h"

namespace pos::db {

// The till's settings: one row per key, never queued nor uploaded.
#define POS_COLUMNAS_CONFIGURACION(C)                                                                                  \
    C(clave, "clave", Texto, NoNulo, LargoMaximo(64))                                                                  \
    C(valor, "valor", Texto, Nulo)
POS_TABLA(ConfigItem, ConfiguracionCompanion, ConfiguracionTable, "configuracion", POS_COLUMNAS_CONFIGURACION, "clave")

} // namespace pos::db
