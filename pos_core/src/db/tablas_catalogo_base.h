#pragma once

#include "db/tabla.h"

namespace pos::db {

// The reference catalogue shipped with the program, keyed by barcode; a reload replaces it whole.
#define POS_COLUMNAS_CATALOGO_BASE(C)                                                                                  \
    C(codigo, "codigo", Texto, NoNulo, nullptr, 0, 14, nullptr)                                                        \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 150, nullptr)                                                       \
    C(marca, "marca", Texto, Nulo, nullptr, 0, 60, nullptr)                                                            \
    C(contenido, "contenido", Texto, Nulo, nullptr, 0, 30, nullptr)                                                    \
    C(categoria, "categoria", Texto, Nulo, nullptr, 0, 40, nullptr)                                                    \
    C(ivaSugerido, "iva_sugerido", Texto, NoNulo, nullptr, 0, 8, nullptr)                                              \
    C(imagen, "imagen", Texto, Nulo, nullptr, 0, 120, nullptr)
POS_TABLA(EntradaCatalogoBase, CatalogoBaseCompanion, CatalogoBaseTable, "catalogo_base", POS_COLUMNAS_CATALOGO_BASE,
          "codigo")

// One photo per product; `producto_id` carries no foreign key, so a photo may name a product the till lacks.
#define POS_COLUMNAS_FOTOS_PRODUCTO(C)                                                                                 \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                              \
    C(imagen, "imagen", Bytes, NoNulo, nullptr, 0, 0, nullptr)                                                         \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(FotoProducto, FotosProductoCompanion, FotosProductoTable, "fotos_producto", POS_COLUMNAS_FOTOS_PRODUCTO,
          "producto_id")

} // namespace pos::db
