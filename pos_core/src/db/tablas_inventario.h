#pragma once

#include "db/codigo.h"
#include "db/tabla.h"

namespace pos::db {

// Lots of the products that manage lots. Nothing in the schema makes (producto_id, codigo) unique.
#define POS_COLUMNAS_LOTES(C)                                                                                          \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                              \
    C(codigo, "codigo", Texto, NoNulo, LargoMaximo(64))                                                                \
    C(caducidad, "caducidad", Texto, NoNulo)                                                                           \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
POS_TABLA(Lote, LotesCompanion, LotesTable, "lotes", POS_COLUMNAS_LOTES, "id")

// The stock ledger: append-only, signed quantities in thousandths. Its implicit rowid orders movements that share
// a `fecha`.
#define POS_COLUMNAS_MOVIMIENTOS(C)                                                                                    \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                              \
    C(loteId, "lote_id", Texto, Nulo, LargoExacto(36))                                                                 \
    C(tipo, "tipo", Texto, NoNulo, LargoMaximo(16))                                                                    \
    C(cantidad, "cantidad", Entero, NoNulo)                                                                            \
    C(documentoTipo, "documento_tipo", Texto, Nulo, LargoMaximo(16))                                                   \
    C(documentoId, "documento_id", Texto, Nulo, LargoExacto(36))                                                       \
    C(dispositivoId, "dispositivo_id", Texto, Nulo, LargoExacto(36))                                                   \
    C(fecha, "fecha", Texto, NoNulo)                                                                                   \
    C(revisar, "revisar", Booleano, NoNulo, Defecto("0"))
POS_TABLA(Movimiento, MovimientosCompanion, MovimientosTable, "movimientos", POS_COLUMNAS_MOVIMIENTOS, "id")

// The running balance per product and lot (NULL lot: the stock without lot). Written only by raw statements: the
// ledger's upsert, the download's upsert and the clean-up's delete; the table object serves reads.
#define POS_COLUMNAS_EXISTENCIAS(C)                                                                                    \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                              \
    C(loteId, "lote_id", Texto, Nulo, LargoExacto(36))                                                                 \
    C(cantidad, "cantidad", Entero, NoNulo)                                                                            \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
POS_TABLA_SIN_PARCIAL(Existencia, ExistenciasTable, "existencias", POS_COLUMNAS_EXISTENCIAS, "id")

// `movimientos`.`tipo`, with the label the kárdex shows.
#define POS_TIPOS_MOVIMIENTO(X)                                                                                        \
    X(venta, "venta", "Venta")                                                                                         \
    X(devolucion, "devolucion", "Devolución")                                                                          \
    X(compra, "compra", "Compra")                                                                                      \
    X(ajuste, "ajuste", "Ajuste")                                                                                      \
    X(merma, "merma", "Merma")                                                                                         \
    X(inicial, "inicial", "Existencia inicial")
POS_CODIGOS(TipoMovimiento, POS_TIPOS_MOVIMIENTO)

// `movimientos`.`documento_tipo`: the kind of document behind a movement (NULL for opening stock and for an entry
// made in the product editor).
#define POS_DOCUMENTOS_MOVIMIENTO(X)                                                                                   \
    X(venta, "venta")                                                                                                  \
    X(cancelacion, "cancelacion")                                                                                      \
    X(compra, "compra")                                                                                                \
    X(cancelaCompra, "cancela_compra")                                                                                 \
    X(conteo, "conteo")                                                                                                \
    X(caducidad, "caducidad")
POS_CODIGOS(DocumentoMovimiento, POS_DOCUMENTOS_MOVIMIENTO)

} // namespace pos::db
