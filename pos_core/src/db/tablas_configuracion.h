#pragma once

#include "db/tabla.h"

namespace pos::db {

// The till's settings: one row per key, never queued nor uploaded.
#define POS_COLUMNAS_CONFIGURACION(C)                                                                                  \
    C(clave, "clave", Texto, NoNulo, nullptr, 0, 64, nullptr)                                                          \
    C(valor, "valor", Texto, Nulo, nullptr, 0, 0, nullptr)
POS_TABLA(ConfigItem, ConfiguracionCompanion, ConfiguracionTable, "configuracion", POS_COLUMNAS_CONFIGURACION, "clave")

} // namespace pos::db
