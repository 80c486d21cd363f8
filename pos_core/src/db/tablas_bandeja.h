#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::AccionBitacora;

// The audit log: rows are only ever inserted, each queued for upload by the call that writes it.
#define POS_COLUMNAS_BITACORA(C)                                                                                       \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                        \
    C(usuarioId, "usuario_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                  \
    C(accion, "accion", Texto, NoNulo, nullptr, 0, 32, nullptr)                                                        \
    C(detalle, "detalle", Texto, Nulo, nullptr, 0, 0, nullptr)                                                         \
    C(referenciaId, "referencia_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                            \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(EventoBitacora, BitacoraCompanion, BitacoraTable, "bitacora", POS_COLUMNAS_BITACORA, "id")

// The last folio number given per kind of document, under the series it was given in.
#define POS_COLUMNAS_FOLIOS(C)                                                                                         \
    C(documento, "documento", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                  \
    C(serie, "serie", Texto, NoNulo, nullptr, 0, 8, nullptr)                                                           \
    C(ultimo, "ultimo", Entero, NoNulo, "0", 0, 0, nullptr)
POS_TABLA(Folio, FoliosCompanion, FoliosTable, "folios", POS_COLUMNAS_FOLIOS, "documento")

// The sync outbox: one row per change of one uploaded record. Sent rows are kept (the customer balance reads
// them); only the unsent rows of removed products are ever deleted.
#define POS_COLUMNAS_BANDEJA_SALIDA(C)                                                                                 \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(tabla, "tabla", Texto, NoNulo, nullptr, 0, 32, nullptr)                                                          \
    C(registroId, "registro_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                              \
    C(creadoEn, "creado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(enviadoEn, "enviado_en", Texto, Nulo, nullptr, 0, 0, nullptr)
POS_TABLA(SalidaPendiente, BandejaSalidaCompanion, BandejaSalidaTable, "bandeja_salida", POS_COLUMNAS_BANDEJA_SALIDA,
          "id")

// `folios`.`documento`.
#define POS_DOCUMENTOS_FOLIO(X) X(venta, "venta") X(abono, "abono")
POS_CODIGOS(DocumentoFolio, POS_DOCUMENTOS_FOLIO)

// `bandeja_salida`.`tabla`: the uploaded tables, in the order the upload sends them. The first nine are the
// catalogue tables, queued by triggers; the others are queued by the operations that write them.
#define POS_TABLAS_SALIDA(X)                                                                                           \
    X(gruposVariantes, "grupos_variantes")                                                                             \
    X(productos, "productos")                                                                                          \
    X(kitComponentes, "kit_componentes")                                                                               \
    X(promociones, "promociones")                                                                                      \
    X(promocionProductos, "promocion_productos")                                                                       \
    X(proveedores, "proveedores")                                                                                      \
    X(clientes, "clientes")                                                                                            \
    X(lotes, "lotes")                                                                                                  \
    X(usuarios, "usuarios")                                                                                            \
    X(turnos, "turnos")                                                                                                \
    X(ventas, "ventas")                                                                                                \
    X(ventaLineas, "venta_lineas")                                                                                     \
    X(pagos, "pagos")                                                                                                  \
    X(compras, "compras")                                                                                              \
    X(compraLineas, "compra_lineas")                                                                                   \
    X(pagosProveedor, "pagos_proveedor")                                                                               \
    X(abonosCliente, "abonos_cliente")                                                                                 \
    X(movimientos, "movimientos")                                                                                      \
    X(movimientosCaja, "movimientos_caja")                                                                             \
    X(bitacora, "bitacora")
POS_CODIGOS(TablaSalida, POS_TABLAS_SALIDA)

// The catalogue tables, whose inserts and updates the database itself queues.
inline constexpr std::array<TablaSalida, 9> kTablasCatalogo{TablaSalida::gruposVariantes,
                                                            TablaSalida::productos,
                                                            TablaSalida::kitComponentes,
                                                            TablaSalida::promociones,
                                                            TablaSalida::promocionProductos,
                                                            TablaSalida::proveedores,
                                                            TablaSalida::clientes,
                                                            TablaSalida::lotes,
                                                            TablaSalida::usuarios};

} // namespace pos::db
