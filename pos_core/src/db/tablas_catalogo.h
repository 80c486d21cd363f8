#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::GananciaEn;
using ::pos::Unidad;

// Variant models: a product family offered along one to three dimensions (JSON text in `dimensiones`).
#define POS_COLUMNAS_GRUPOS_VARIANTES(C)                                                                               \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 200, nullptr)                                                       \
    C(dimensiones, "dimensiones", Texto, NoNulo, nullptr, 0, 0, nullptr)                                               \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(GrupoVariantes, GruposVariantesCompanion, GruposVariantesTable, "grupos_variantes",
          POS_COLUMNAS_GRUPOS_VARIANTES, "id")

#define POS_COLUMNAS_PRODUCTOS(C)                                                                                      \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(codigoBarras, "codigo_barras", Texto, Nulo, nullptr, 0, 64, nullptr)                                             \
    C(plu, "plu", Texto, Nulo, nullptr, 0, 8, nullptr)                                                                 \
    C(grupoId, "grupo_id", Texto, Nulo, nullptr, 36, 36, "REFERENCES grupos_variantes (id)")                           \
    C(atributos, "atributos", Texto, Nulo, nullptr, 0, 0, nullptr)                                                     \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 200, nullptr)                                                       \
    C(unidad, "unidad", Texto, NoNulo, "'pieza'", 0, 16, nullptr)                                                      \
    C(precio, "precio", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                        \
    C(costo, "costo", Entero, NoNulo, "0", 0, 0, nullptr)                                                              \
    C(tasaIva, "tasa_iva", Texto, NoNulo, "'16'", 0, 8, nullptr)                                                       \
    C(tasaIepsPb, "tasa_ieps_pb", Entero, NoNulo, "0", 0, 0, nullptr)                                                  \
    C(manejaLotes, "maneja_lotes", Booleano, NoNulo, "0", 0, 0, nullptr)                                               \
    C(stockMinimo, "stock_minimo", Entero, NoNulo, "0", 0, 0, nullptr)                                                 \
    C(esKit, "es_kit", Booleano, NoNulo, "0", 0, 0, nullptr)                                                           \
    C(categoria, "categoria", Texto, Nulo, nullptr, 0, 60, nullptr)                                                    \
    C(precioLibre, "precio_libre", Booleano, NoNulo, "0", 0, 0, nullptr)                                               \
    C(sinInventario, "sin_inventario", Booleano, NoNulo, "0", 0, 0, nullptr)                                           \
    C(requiereReceta, "requiere_receta", Booleano, NoNulo, "0", 0, 0, nullptr)                                         \
    C(antibiotico, "antibiotico", Booleano, NoNulo, "0", 0, 0, nullptr)                                                \
    C(registroSanitario, "registro_sanitario", Texto, Nulo, nullptr, 0, 30, nullptr)                                   \
    C(llevaAdicional, "lleva_adicional", Booleano, NoNulo, "0", 0, 0, nullptr)                                         \
    C(gananciaEn, "ganancia_en", Texto, NoNulo, "'pct'", 0, 8, nullptr)                                                \
    C(activo, "activo", Booleano, NoNulo, "1", 0, 0, nullptr)                                                          \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(Producto, ProductosCompanion, ProductosTable, "productos", POS_COLUMNAS_PRODUCTOS, "id")

// How much of one component goes into one unit of a kit (thousandths of the component's unit).
#define POS_COLUMNAS_KIT_COMPONENTES(C)                                                                                \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(kitId, "kit_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                                    \
    C(componenteId, "componente_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                      \
    C(cantidad, "cantidad", Entero, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(KitComponente, KitComponentesCompanion, KitComponentesTable, "kit_componentes", POS_COLUMNAS_KIT_COMPONENTES,
          "id")

} // namespace pos::db
