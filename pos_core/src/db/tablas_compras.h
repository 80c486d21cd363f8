#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::FormaPagoCompra;

// One purchase received from a supplier; its balance is never stored.
#define POS_COLUMNAS_COMPRAS(C)                                                                                        \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                        \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(proveedorId, "proveedor_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES proveedores (id)")                      \
    C(folioProveedor, "folio_proveedor", Texto, Nulo, nullptr, 0, 64, nullptr)                                         \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                           \
    C(subtotal, "subtotal", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(ieps, "ieps", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(iva, "iva", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                              \
    C(total, "total", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(formaPago, "forma_pago", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                 \
    C(vence, "vence", Texto, Nulo, nullptr, 0, 0, nullptr)                                                             \
    C(estado, "estado", Texto, NoNulo, "'recibida'", 0, 16, nullptr)                                                   \
    C(canceladaEn, "cancelada_en", Texto, Nulo, nullptr, 0, 0, nullptr)                                                \
    C(canceladaPor, "cancelada_por", Texto, Nulo, nullptr, 36, 36, nullptr)                                            \
    C(motivoCancelacion, "motivo_cancelacion", Texto, Nulo, nullptr, 0, 200, nullptr)
POS_TABLA(Compra, ComprasCompanion, ComprasTable, "compras", POS_COLUMNAS_COMPRAS, "id")

// One line of a purchase, with the tax breakdown of its cost.
#define POS_COLUMNAS_COMPRA_LINEAS(C)                                                                                  \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(compraId, "compra_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES compras (id)")                                \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                          \
    C(loteId, "lote_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                        \
    C(cantidad, "cantidad", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(costo, "costo", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(base, "base", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(ieps, "ieps", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(iva, "iva", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                              \
    C(importe, "importe", Entero, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(CompraLinea, CompraLineasCompanion, CompraLineasTable, "compra_lineas", POS_COLUMNAS_COMPRA_LINEAS, "id")

// A payment to a supplier against one purchase; `de_caja` when the money came out of the till's drawer.
#define POS_COLUMNAS_PAGOS_PROVEEDOR(C)                                                                                \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(compraId, "compra_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES compras (id)")                                \
    C(monto, "monto", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(forma, "forma", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                          \
    C(deCaja, "de_caja", Booleano, NoNulo, "0", 0, 0, nullptr)                                                         \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(PagoProveedor, PagosProveedorCompanion, PagosProveedorTable, "pagos_proveedor", POS_COLUMNAS_PAGOS_PROVEEDOR,
          "id")

// `compras`.`estado`.
#define POS_ESTADOS_COMPRA(X) X(recibida, "recibida") X(cancelada, "cancelada")
POS_CODIGOS(EstadoCompra, POS_ESTADOS_COMPRA)

} // namespace pos::db
