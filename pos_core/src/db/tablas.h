#pragma once

// Every table of the till's database, in creation order: T(accessor, table object).
#include "db/tablas_catalogo.h"
#include "db/tablas_configuracion.h"

#define POS_TABLAS(T)                                                                                                  \
    T(gruposVariantes, GruposVariantesTable)                                                                           \
    T(productos, ProductosTable)                                                                                       \
    T(configuracion, ConfiguracionTable)
