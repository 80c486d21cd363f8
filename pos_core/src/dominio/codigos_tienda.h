#pragma once

// The stored codes that people see, each with the label that the screens and tickets show, so that a list of choices
// is filled from here and never from a hand-written switch. The table layer names them under `db` as well.

#include "dominio/codigo.h"

namespace pos {

// `pagos`.`forma`, labelled as every ticket prints it; customer payments on account use the first three, supplier
// payments "efectivo" and "transferencia". (The sales report writes "credito" as "Crédito".)
#define POS_FORMAS_PAGO(X)                                                                                             \
    X(efectivo, "efectivo", "Efectivo")                                                                                \
    X(tarjeta, "tarjeta", "Tarjeta")                                                                                   \
    X(transferencia, "transferencia", "Transferencia")                                                                 \
    X(credito, "credito", "A crédito")
POS_CODIGOS(FormaPago, POS_FORMAS_PAGO)

// `compras`.`forma_pago`: paid in full when registered, or owed to the supplier until paid on account.
#define POS_FORMAS_PAGO_COMPRA(X) X(contado, "contado", "Contado") X(credito, "credito", "Crédito")
POS_CODIGOS(FormaPagoCompra, POS_FORMAS_PAGO_COMPRA)

// `productos`.`unidad`: every quantity of the product is in thousandths of this unit; all but pieza sell in bulk.
#define POS_UNIDADES(X) X(pieza, "pieza", "Pieza") X(kg, "kg", "Kilo (granel)") X(l, "l", "Litro") X(m, "m", "Metro")
POS_CODIGOS(Unidad, POS_UNIDADES)

// `productos`.`ganancia_en`: how the owner states the margin in the price fields, a percentage or pesos.
#define POS_GANANCIA_EN(X) X(pct, "pct", "%") X(pesos, "pesos", "$")
POS_CODIGOS(GananciaEn, POS_GANANCIA_EN)

// `clientes`.`tipo`.
#define POS_TIPOS_CLIENTE(X) X(persona, "persona", "Persona") X(empresa, "empresa", "Empresa")
POS_CODIGOS(TipoCliente, POS_TIPOS_CLIENTE)

// `promociones`.`tipo`, in the order of the promotion dialog's menu. A stored code outside these (a download can
// bring one) never gives a discount.
#define POS_TIPOS_PROMOCION(X)                                                                                         \
    X(paquete, "paquete", "Paquete (3×2, 2a a mitad de precio)")                                                       \
    X(mayoreo, "mayoreo", "Mayoreo (precio desde una cantidad)")                                                       \
    X(porcentaje, "porcentaje", "Porcentaje de descuento")
POS_CODIGOS(TipoPromocion, POS_TIPOS_PROMOCION)

// `bitacora`.`accion`. The actions that the audit-log report lets people filter by come first, in the order of its
// filter, with their labels; the others have none and are shown by their code.
#define POS_ACCIONES_BITACORA(X)                                                                                       \
    X(cancelacion, "cancelacion", "Cancelaciones")                                                                     \
    X(descuento, "descuento", "Descuentos")                                                                            \
    X(aperturaCajon, "apertura_cajon", "Cajón abierto sin venta")                                                      \
    X(retiroEfectivo, "retiro_efectivo", "Retiros")                                                                    \
    X(reimpresion, "reimpresion", "Reimpresiones")                                                                     \
    X(pinFallido, "pin_fallido", "PIN fallidos")                                                                       \
    X(cierreCaja, "cierre_caja", "Cierres de caja")                                                                    \
    X(limiteCredito, "limite_credito", "Cambios de límite de crédito")                                                 \
    X(ajusteInventario, "ajuste_inventario", "Ajustes por conteo físico")                                              \
    X(aperturaCaja, "apertura_caja")                                                                                   \
    X(entradaEfectivo, "entrada_efectivo")                                                                             \
    X(abonoCliente, "abono_cliente")                                                                                   \
    X(inicioSesion, "inicio_sesion")                                                                                   \
    X(pagoProveedor, "pago_proveedor")                                                                                 \
    X(cancelacionCompra, "cancelacion_compra")                                                                         \
    X(mermaCaducidad, "merma_caducidad")
POS_CODIGOS(AccionBitacora, POS_ACCIONES_BITACORA)

} // namespace pos
