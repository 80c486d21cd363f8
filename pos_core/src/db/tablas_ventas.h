/*
 * Describes a sale as three levels: the header with its totals, the lines with product, lot and
 * tax breakdown, and the payments. Lines and payments refer to the sale by foreign key, and the
 * sale refers to its shift, so a sale is written after the shift is opened and before its own
 * lines and payments. An item of 5 taken as 3 from one lot and 2 from another becomes two line
 * rows with the same sale and product, so counting rows does not count items. A sale paid partly
 * in cash and partly by another form likewise has one payment row for each.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::FormaPago;

// One recorded sale. (dispositivo_id, serie, folio) is the schema's only unique key: one till never repeats a
// folio within a series, while other tills may.
#define POS_COLUMNAS_VENTAS(C)                                                                                         \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, LargoExacto(36))                                                 \
    C(turnoId, "turno_id", Texto, NoNulo, LargoExacto(36), Referencia("turnos"))                                       \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(clienteId, "cliente_id", Texto, Nulo, LargoExacto(36))                                                           \
    C(serie, "serie", Texto, NoNulo, LargoMaximo(8))                                                                   \
    C(folio, "folio", Entero, NoNulo)                                                                                  \
    C(fecha, "fecha", Texto, NoNulo)                                                                                   \
    C(subtotal, "subtotal", Entero, NoNulo)                                                                            \
    C(ieps, "ieps", Entero, NoNulo)                                                                                    \
    C(iva, "iva", Entero, NoNulo)                                                                                      \
    C(descuento, "descuento", Entero, NoNulo, Defecto("0"))                                                            \
    C(adicional, "adicional", Entero, NoNulo, Defecto("0"))                                                            \
    C(total, "total", Entero, NoNulo)                                                                                  \
    C(recetaMedico, "receta_medico", Texto, Nulo, LargoMaximo(150))                                                    \
    C(recetaCedula, "receta_cedula", Texto, Nulo, LargoMaximo(20))                                                     \
    C(recetaEspecialidad, "receta_especialidad", Texto, Nulo, LargoMaximo(80))                                         \
    C(recetaPaciente, "receta_paciente", Texto, Nulo, LargoMaximo(150))                                                \
    C(estado, "estado", Texto, NoNulo, Defecto("'pagada'"), LargoMaximo(16))                                           \
    C(canceladaEn, "cancelada_en", Texto, Nulo)                                                                        \
    C(canceladaPor, "cancelada_por", Texto, Nulo, LargoExacto(36))                                                     \
    C(motivoCancelacion, "motivo_cancelacion", Texto, Nulo, LargoMaximo(200))
// The names after "id" form the unique key. With folio 7 of series A stored for one till, a second
// folio 7 in that series from the same till is rejected, while series B or another till may use
// it. All three columns are NoNulo, which the key relies on, as SQL treats NULLs in a unique key
// as distinct. A cancelled sale keeps its row and so its folio stays taken. `cliente_id` may be
// NULL and is no foreign key, so a join to `clientes` must be an outer one to keep every sale. The
// default 'pagada' must match its code in POS_ESTADOS_VENTA.
POS_TABLA(Venta, VentasCompanion, VentasTable, "ventas", POS_COLUMNAS_VENTAS, "id", "dispositivo_id", "serie", "folio")

// The part of one sold item taken from one lot, or the whole item when it is not split over lots.
#define POS_COLUMNAS_VENTA_LINEAS(C)                                                                                   \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(ventaId, "venta_id", Texto, NoNulo, LargoExacto(36), Referencia("ventas"))                                       \
    C(productoId, "producto_id", Texto, NoNulo, LargoExacto(36), Referencia("productos"))                              \
    C(loteId, "lote_id", Texto, Nulo, LargoExacto(36))                                                                 \
    C(cantidad, "cantidad", Entero, NoNulo)                                                                            \
    C(precio, "precio", Entero, NoNulo)                                                                                \
    C(costo, "costo", Entero, NoNulo, Defecto("0"))                                                                    \
    C(promocionId, "promocion_id", Texto, Nulo, LargoExacto(36))                                                       \
    C(descuentoPromocion, "descuento_promocion", Entero, NoNulo, Defecto("0"))                                         \
    C(descuento, "descuento", Entero, NoNulo, Defecto("0"))                                                            \
    C(base, "base", Entero, NoNulo)                                                                                    \
    C(ieps, "ieps", Entero, NoNulo)                                                                                    \
    C(iva, "iva", Entero, NoNulo)                                                                                      \
    C(importe, "importe", Entero, NoNulo)                                                                              \
    C(adicional, "adicional", Entero, NoNulo, Defecto("0"))                                                            \
    C(descripcion, "descripcion", Texto, Nulo, LargoMaximo(120))
POS_TABLA(VentaLinea, VentaLineasCompanion, VentaLineasTable, "venta_lineas", POS_COLUMNAS_VENTA_LINEAS, "id")

// One payment form used in a sale; only cash may hold change.
#define POS_COLUMNAS_PAGOS(C)                                                                                          \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(ventaId, "venta_id", Texto, NoNulo, LargoExacto(36), Referencia("ventas"))                                       \
    C(forma, "forma", Texto, NoNulo, LargoMaximo(16))                                                                  \
    C(monto, "monto", Entero, NoNulo)                                                                                  \
    C(recibido, "recibido", Entero, NoNulo)                                                                            \
    C(cambio, "cambio", Entero, NoNulo, Defecto("0"))                                                                  \
    C(referencia, "referencia", Texto, Nulo, LargoMaximo(64))
POS_TABLA(Pago, PagosCompanion, PagosTable, "pagos", POS_COLUMNAS_PAGOS, "id")

// `ventas`.`estado`.
#define POS_ESTADOS_VENTA(X) X(pagada, "pagada") X(cancelada, "cancelada")
POS_CODIGOS(EstadoVenta, POS_ESTADOS_VENTA)

} // namespace pos::db
