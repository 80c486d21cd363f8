#pragma once

#include "db/codigo.h"
#include "db/tabla.h"

namespace pos::db {

// Lots of the products that manage lots. Nothing in the schema makes (producto_id, codigo) unique.
#define POS_COLUMNAS_LOTES(C)                                                                                          \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                          \
    C(codigo, "codigo", Texto, NoNulo, nullptr, 0, 64, nullptr)                                                        \
    C(caducidad, "caducidad", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                   \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(Lote, LotesCompanion, LotesTable, "lotes", POS_COLUMNAS_LOTES, "id")

// The stock ledger: append-only, signed quantities in thousandths. Its implicit rowid orders movements that share
// a `fecha`.
#define POS_COLUMNAS_MOVIMIENTOS(C)                                                                                    \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                          \
    C(loteId, "lote_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                        \
    C(tipo, "tipo", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                            \
    C(cantidad, "cantidad", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(documentoTipo, "documento_tipo", Texto, Nulo, nullptr, 0, 16, nullptr)                                           \
    C(documentoId, "documento_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                              \
    C(dispositivoId, "dispositivo_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                          \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                           \
    C(revisar, "revisar", Booleano, NoNulo, "0", 0, 0, nullptr)
POS_TABLA(Movimiento, MovimientosCompanion, MovimientosTable, "movimientos", POS_COLUMNAS_MOVIMIENTOS, "id")

// The running balance per product and lot (NULL lot: the stock without lot). Written only by raw statements: the
// ledger's upsert, the download's upsert and the clean-up's delete; the table object serves reads.
#define POS_COLUMNAS_EXISTENCIAS(C)                                                                                    \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                          \
    C(loteId, "lote_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                        \
    C(cantidad, "cantidad", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA_SIN_PARCIAL(Existencia, ExistenciasTable, "existencias", POS_COLUMNAS_EXISTENCIAS, "id")

// `movimientos`.`tipo`.
#define POS_TIPOS_MOVIMIENTO(X)                                                                                        \
    X(venta, "venta")                                                                                                  \
    X(devolucion, "devolucion")                                                                                        \
    X(compra, "compra")                                                                                                \
    X(ajuste, "ajuste")                                                                                                \
    X(merma, "merma")                                                                                                  \
    X(inicial, "inicial")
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
