#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::FormaPago;

// One recorded sale. (dispositivo_id, serie, folio) is the schema's only unique key: one till never repeats a
// folio within a series, while other tills may.
#define POS_COLUMNAS_VENTAS(C)                                                                                         \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                        \
    C(turnoId, "turno_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES turnos (id)")                                   \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(clienteId, "cliente_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                  \
    C(serie, "serie", Texto, NoNulo, nullptr, 0, 8, nullptr)                                                           \
    C(folio, "folio", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                           \
    C(subtotal, "subtotal", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(ieps, "ieps", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(iva, "iva", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                              \
    C(descuento, "descuento", Entero, NoNulo, "0", 0, 0, nullptr)                                                      \
    C(adicional, "adicional", Entero, NoNulo, "0", 0, 0, nullptr)                                                      \
    C(total, "total", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(recetaMedico, "receta_medico", Texto, Nulo, nullptr, 0, 150, nullptr)                                            \
    C(recetaCedula, "receta_cedula", Texto, Nulo, nullptr, 0, 20, nullptr)                                             \
    C(recetaEspecialidad, "receta_especialidad", Texto, Nulo, nullptr, 0, 80, nullptr)                                 \
    C(recetaPaciente, "receta_paciente", Texto, Nulo, nullptr, 0, 150, nullptr)                                        \
    C(estado, "estado", Texto, NoNulo, "'pagada'", 0, 16, nullptr)                                                     \
    C(canceladaEn, "cancelada_en", Texto, Nulo, nullptr, 0, 0, nullptr)                                                \
    C(canceladaPor, "cancelada_por", Texto, Nulo, nullptr, 36, 36, nullptr)                                            \
    C(motivoCancelacion, "motivo_cancelacion", Texto, Nulo, nullptr, 0, 200, nullptr)
POS_TABLA(Venta, VentasCompanion, VentasTable, "ventas", POS_COLUMNAS_VENTAS, "id", "dispositivo_id", "serie", "folio")

// The part of one sold item taken from one lot, or the whole item when it is not split over lots.
#define POS_COLUMNAS_VENTA_LINEAS(C)                                                                                   \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(ventaId, "venta_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES ventas (id)")                                   \
    C(productoId, "producto_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES productos (id)")                          \
    C(loteId, "lote_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                                        \
    C(cantidad, "cantidad", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(precio, "precio", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                        \
    C(costo, "costo", Entero, NoNulo, "0", 0, 0, nullptr)                                                              \
    C(promocionId, "promocion_id", Texto, Nulo, nullptr, 36, 36, nullptr)                                              \
    C(descuentoPromocion, "descuento_promocion", Entero, NoNulo, "0", 0, 0, nullptr)                                   \
    C(descuento, "descuento", Entero, NoNulo, "0", 0, 0, nullptr)                                                      \
    C(base, "base", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(ieps, "ieps", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                            \
    C(iva, "iva", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                              \
    C(importe, "importe", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                      \
    C(adicional, "adicional", Entero, NoNulo, "0", 0, 0, nullptr)                                                      \
    C(descripcion, "descripcion", Texto, Nulo, nullptr, 0, 120, nullptr)
POS_TABLA(VentaLinea, VentaLineasCompanion, VentaLineasTable, "venta_lineas", POS_COLUMNAS_VENTA_LINEAS, "id")

// One payment form used in a sale; only cash may hold change.
#define POS_COLUMNAS_PAGOS(C)                                                                                          \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(ventaId, "venta_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES ventas (id)")                                   \
    C(forma, "forma", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                          \
    C(monto, "monto", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(recibido, "recibido", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(cambio, "cambio", Entero, NoNulo, "0", 0, 0, nullptr)                                                            \
    C(referencia, "referencia", Texto, Nulo, nullptr, 0, 64, nullptr)
POS_TABLA(Pago, PagosCompanion, PagosTable, "pagos", POS_COLUMNAS_PAGOS, "id")

// `ventas`.`estado`.
#define POS_ESTADOS_VENTA(X) X(pagada, "pagada") X(cancelada, "cancelada")
POS_CODIGOS(EstadoVenta, POS_ESTADOS_VENTA)

} // namespace pos::db
