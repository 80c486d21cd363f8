/*
 * Describes the sellable catalogue as three tables, each a column list handed to a macro that
 * declares its row type, its partial row and its table definition. A product may point to one
 * variant group through `grupo_id`, and stands alone when that is NULL; a kit row points to
 * `productos` twice, once for the kit and once for the component. So a group is written before its
 * products, and both products before the kit row that joins them. Defaults are SQL text, hence the
 * inner quotes in `'pieza'` against the bare `0`. A kit `cantidad` of 1500 means one and a half
 * units of the component.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::GananciaEn;
using ::pos::Unidad;

// Variant models: a product family offered along one to three dimensions (JSON text in `dimensiones`).
#define POS_COLUMNAS_GRUPOS_VARIANTES(C)                                                                               \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(200))                                                               \
    C(dimensiones, "dimensiones", Texto, NoNulo)                                                                       \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
// The quoted table name must stay equal to its code in `POS_TABLAS_SALIDA`, because `salidaDe`
// pairs a definition with its outbox code by comparing those strings. With the names apart it
// gives none, and the table counts as not uploaded. While they match, `encoladaPorOperacion` is
// false for this table, since `gruposVariantes` is in `kTablasCatalogo`: code that writes a group
// must not queue it as well. No column here has a default and none takes NULL, so an insert has to
// supply all four. The key is a 36-character text, so the number `insertar` returns is SQLite's
// rowid and not the `id` that `grupo_id` stores.
POS_TABLA(GrupoVariantes, GruposVariantesCompanion, GruposVariantesTable, "grupos_variantes",
          POS_COLUMNAS_GRUPOS_VARIANTES, "id")

#define POS_COLUMNAS_PRODUCTOS(C)                                                                                      \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(codigoBarras, "codigo_barras", Texto, Nulo, LargoMaximo(64))                                                     \
    C(plu, "plu", Texto, Nulo, LargoMaximo(8))                                                                         \
    C(grupoId, "grupo_id", Texto, Nulo, LargoExacto(36), Referencia("grupos_variantes"))                               \
    C(atributos, "atributos", Texto, Nulo)                                                                             \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(200))                                                               \
    C(unidad, "unidad", Texto, NoNulo, Defecto("'pieza'"), LargoMaximo(16))                                            \
    C(precio, "precio", Entero, NoNulo)                                                                                \
    C(costo, "costo", Entero, NoNulo, Defecto("0"))                                                                    \
    C(tasaIva, "tasa_iva", Texto, NoNulo, Defecto("'16'"), LargoMaximo(8))                                             \
    C(tasaIepsPb, "tasa_ieps_pb", Entero, NoNulo, Defecto("0"))                                                        \
    C(manejaLotes, "maneja_lotes", Booleano, NoNulo, Defecto("0"))                                                     \
    C(stockMinimo, "stock_minimo", Entero, NoNulo, Defecto("0"))                                                       \
    C(esKit, "es_kit", Booleano, NoNulo, Defecto("0"))                                                                 \
    C(categoria, "categoria", Texto, Nulo, LargoMaximo(60))                                                            \
    C(precioLibre, "precio_libre", Booleano, NoNulo, Defecto("0"))                                                     \
    C(sinInventario, "sin_inventario", Booleano, NoNulo, Defecto("0"))                                                 \
    C(requiereReceta, "requiere_receta", Booleano, NoNulo, Defecto("0"))                                               \
    C(antibiotico, "antibiotico", Booleano, NoNulo, Defecto("0"))                                                      \
    C(registroSanitario, "registro_sanitario", Texto, Nulo, LargoMaximo(30))                                           \
    C(llevaAdicional, "lleva_adicional", Booleano, NoNulo, Defecto("0"))                                               \
    C(gananciaEn, "ganancia_en", Texto, NoNulo, Defecto("'pct'"), LargoMaximo(8))                                      \
    C(activo, "activo", Booleano, NoNulo, Defecto("1"))                                                                \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
POS_TABLA(Producto, ProductosCompanion, ProductosTable, "productos", POS_COLUMNAS_PRODUCTOS, "id")

// How much of one component goes into one unit of a kit (thousandths of the component's unit).
#define POS_COLUMNAS_KIT_COMPONENTES(C)                                                                                \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(kitId, "kit_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                                        \
    C(componenteId, "componente_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                          \
    C(cantidad, "cantidad", Entero, NoNulo)
POS_TABLA(KitComponente, KitComponentesCompanion, KitComponentesTable, "kit_componentes", POS_COLUMNAS_KIT_COMPONENTES,
          "id")

} // namespace pos::db
