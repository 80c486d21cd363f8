#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::TipoPromocion;

// One promotion: its kind, the parameters that kind uses, its validity days and its switch.
#define POS_COLUMNAS_PROMOCIONES(C)                                                                                    \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 100, nullptr)                                                       \
    C(tipo, "tipo", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                            \
    C(n, "n", Entero, NoNulo, "0", 0, 0, nullptr)                                                                      \
    C(m, "m", Entero, NoNulo, "0", 0, 0, nullptr)                                                                      \
    C(porcentajePb, "porcentaje_pb", Entero, NoNulo, "0", 0, 0, nullptr)                                               \
    C(cantidadMinima, "cantidad_minima", Entero, NoNulo, "0", 0, 0, nullptr)                                           \
    C(precio, "precio", Entero, NoNulo, "0", 0, 0, nullptr)                                                            \
    C(desde, "desde", Texto, Nulo, nullptr, 0, 0, nullptr)                                                             \
    C(hasta, "hasta", Texto, Nulo, nullptr, 0, 0, nullptr)                                                             \
    C(diasSemana, "dias_semana", Texto, Nulo, nullptr, 0, 13, nullptr)                                                 \
    C(activo, "activo", Booleano, NoNulo, "1", 0, 0, nullptr)                                                          \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(Promocion, PromocionesCompanion, PromocionesTable, "promociones", POS_COLUMNAS_PROMOCIONES, "id")

// The products and variant models a promotion applies to: one of `producto_id` and `grupo_id` per row, neither
// of them a foreign key.
#define POS_COLUMNAS_PROMOCION_PRODUCTOS(C)                                                                            \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(promocionId, "promocion_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES promociones (id)")                      \
    C(productoId, "producto_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                \
    C(grupoId, "grupo_id", Texto, Nulo, nullptr, 36, 36, nullptr)
POS_TABLA(PromocionProducto, PromocionProductosCompanion, PromocionProductosTable, "promocion_productos",
          POS_COLUMNAS_PROMOCION_PRODUCTOS, "id")

} // namespace pos::db
