#pragma once

#include "db/tabla.h"

namespace pos::db {

// The reference catalogue shipped with the program, keyed by barcode; a reload replaces it whole.
#define POS_COLUMNAS_CATALOGO_BASE(C)                                                                                  \
    C(codigo, "codigo", Texto, NoNulo, LargoMaximo(14))                                                                \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(150))                                                               \
    C(marca, "marca", Texto, Nulo, LargoMaximo(60))                                                                    \
    C(contenido, "contenido", Texto, Nulo, LargoMaximo(30))                                                            \
    C(categoria, "categoria", Texto, Nulo, LargoMaximo(40))                                                            \
    C(ivaSugerido, "iva_sugerido", Texto, NoNulo, LargoMaximo(8))                                                      \
    C(imagen, "imagen", Texto, Nulo, LargoMaximo(120))
POS_TABLA(EntradaCatalogoBase, CatalogoBaseCompanion, CatalogoBaseTable, "catalogo_base", POS_COLUMNAS_CATALOGO_BASE,
          "codigo")

// One photo per product; `producto_id` carries no foreign key, so a photo may name a product the till lacks.
#define POS_COLUMNAS_FOTOS_PRODUCTO(C)                                                                                 \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36))                                                       \
    C(imagen, "imagen", Bytes, NoNulo)                                                                                 \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
POS_TABLA(FotoProducto, FotosProductoCompanion, FotosProductoTable, "fotos_producto", POS_COLUMNAS_FOTOS_PRODUCTO,
          "producto_id")

} // namespace pos::db
