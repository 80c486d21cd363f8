/*
 * Describes promotions and what they apply to. One table holds the rule, the other holds one row
 * per product or variant model, tied to the rule by `promocion_id`, so the promotion must exist
 * before its rows do. Since both target columns allow NULL, the code that writes a row has to fill
 * exactly one of them, and a reader has to test which one is set.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::TipoPromocion;

// One promotion: its kind, the parameters that kind uses, its validity days and its switch.
#define POS_COLUMNAS_PROMOCIONES(C)                                                                                    \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(100))                                                               \
    C(tipo, "tipo", Texto, NoNulo, LargoMaximo(16))                                                                    \
    C(n, "n", Entero, NoNulo, Defecto("0"))                                                                            \
    C(m, "m", Entero, NoNulo, Defecto("0"))                                                                            \
    C(porcentajePb, "porcentaje_pb", Entero, NoNulo, Defecto("0"))                                                     \
    C(cantidadMinima, "cantidad_minima", Entero, NoNulo, Defecto("0"))                                                 \
    C(precio, "precio", Entero, NoNulo, Defecto("0"))                                                                  \
    C(desde, "desde", Texto, Nulo)                                                                                     \
    C(hasta, "hasta", Texto, Nulo)                                                                                     \
    C(diasSemana, "dias_semana", Texto, Nulo, LargoMaximo(13))                                                         \
    C(activo, "activo", Booleano, NoNulo, Defecto("1"))                                                                \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
// All kinds of promotion share this one row, so the numeric parameters are NoNulo with default 0,
// and a kind leaves at 0 those it does not use. A 0 therefore does not tell "unused" from "set to
// zero": read `tipo` first, then only the parameters of that kind. `tipo` has no default, so an
// insert must name it. The validity columns use NULL instead, which keeps a missing limit distinct
// from a stored one.
POS_TABLA(Promocion, PromocionesCompanion, PromocionesTable, "promociones", POS_COLUMNAS_PROMOCIONES, "id")

// The products and variant models a promotion applies to: one of `producto_id` and `grupo_id` per row, neither
// of them a foreign key.
#define POS_COLUMNAS_PROMOCION_PRODUCTOS(C)                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(promocionId, "promocion_id", Texto, NoNulo, LargoExacto(36), Referencia("promociones"))                          \
    C(productoId, "producto_id", Texto, Nulo, LargoExacto(36))                                                         \
    C(grupoId, "grupo_id", Texto, Nulo, LargoExacto(36))
POS_TABLA(PromocionProducto, PromocionProductosCompanion, PromocionProductosTable, "promocion_productos",
          POS_COLUMNAS_PROMOCION_PRODUCTOS, "id")

} // namespace pos::db
