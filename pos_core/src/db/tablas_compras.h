/*
 * Describes what the store buys: a purchase as header, its product lines, and the payments made
 * against it. Lines and payments both hold the purchase's `id` as a foreign key, so the header has
 * to be written first and, where keys are enforced, removed last. A payment does not name the
 * supplier; that is reached through the purchase. Several partial payments are several rows, and
 * none of them changes a column of the header. The states a purchase can have are listed once at
 * the end and turned into EstadoCompra, while the column itself stores the code as text.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::FormaPagoCompra;

// One purchase received from a supplier; its balance is never stored.
#define POS_COLUMNAS_COMPRAS(C)                                                                                        \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, LargoExacto(36))                                                 \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(proveedorId, "proveedor_id", Texto, NoNulo, LargoExacto(36), Referencia("proveedores"))                          \
    C(folioProveedor, "folio_proveedor", Texto, Nulo, LargoMaximo(64))                                                 \
    C(fecha, "fecha", Texto, NoNulo)                                                                                   \
    C(subtotal, "subtotal", Entero, NoNulo)                                                                            \
    C(ieps, "ieps", Entero, NoNulo)                                                                                    \
    C(iva, "iva", Entero, NoNulo)                                                                                      \
    C(total, "total", Entero, NoNulo)                                                                                  \
    C(formaPago, "forma_pago", Texto, NoNulo, LargoMaximo(16))                                                         \
    C(vence, "vence", Texto, Nulo)                                                                                     \
    C(estado, "estado", Texto, NoNulo, Defecto("'recibida'"), LargoMaximo(16))                                         \
    C(canceladaEn, "cancelada_en", Texto, Nulo)                                                                        \
    C(canceladaPor, "cancelada_por", Texto, Nulo, LargoExacto(36))                                                     \
    C(motivoCancelacion, "motivo_cancelacion", Texto, Nulo, LargoMaximo(200))
// The default of `estado` is the literal 'recibida', typed separately from the code in
// POS_ESTADOS_COMPRA below, so renaming that code means changing both, and rows already stored
// keep the old text. The three cancellation columns allow NULL because a received purchase has
// nothing to put there; the column list does not tie them to `estado`, so whoever cancels has to
// write all four together. `vence` is likewise NULL when there is no due date. `folio_proveedor`
// is the supplier's number, may be missing and is not unique, so it cannot identify a purchase.
// The amounts have no default, so an insert must supply them, zero taxes included.
POS_TABLA(Compra, ComprasCompanion, ComprasTable, "compras", POS_COLUMNAS_COMPRAS, "id")

// One line of a purchase, with the tax breakdown of its cost.
#define POS_COLUMNAS_COMPRA_LINEAS(C)                                                                                  \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(compraId, "compra_id", Texto, NoNulo, LargoExacto(36), Referencia("compras"))                                    \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                              \
    C(loteId, "lote_id", Texto, Nulo, LargoExacto(36))                                                                 \
    C(cantidad, "cantidad", Entero, NoNulo)                                                                            \
    C(costo, "costo", Entero, NoNulo)                                                                                  \
    C(base, "base", Entero, NoNulo)                                                                                    \
    C(ieps, "ieps", Entero, NoNulo)                                                                                    \
    C(iva, "iva", Entero, NoNulo)                                                                                      \
    C(importe, "importe", Entero, NoNulo)
POS_TABLA(CompraLinea, CompraLineasCompanion, CompraLineasTable, "compra_lineas", POS_COLUMNAS_COMPRA_LINEAS, "id")

// A payment to a supplier against one purchase; `de_caja` when the money came out of the till's drawer.
#define POS_COLUMNAS_PAGOS_PROVEEDOR(C)                                                                                \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(compraId, "compra_id", Texto, NoNulo, LargoExacto(36), Referencia("compras"))                                    \
    C(monto, "monto", Entero, NoNulo)                                                                                  \
    C(forma, "forma", Texto, NoNulo, LargoMaximo(16))                                                                  \
    C(deCaja, "de_caja", Booleano, NoNulo, Defecto("0"))                                                               \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(fecha, "fecha", Texto, NoNulo)
POS_TABLA(PagoProveedor, PagosProveedorCompanion, PagosProveedorTable, "pagos_proveedor", POS_COLUMNAS_PAGOS_PROVEEDOR,
          "id")

// `compras`.`estado`.
#define POS_ESTADOS_COMPRA(X) X(recibida, "recibida") X(cancelada, "cancelada")
POS_CODIGOS(EstadoCompra, POS_ESTADOS_COMPRA)

} // namespace pos::db
