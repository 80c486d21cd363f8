/*
 * Describes the suppliers and customers of the store and the payments customers make on account.
 * Each table is a column list macro handed to POS_TABLA with the names of its types, its SQL name
 * and its key column, so the list is the one place where a column is added or changed. A payment
 * points by foreign key at its customer and at the shift that took it; `turnos` is named only as
 * SQL text, so its header is not needed here. Storing a payment does not move the customer's
 * `saldo`, which waits for the next download, so the two can disagree in between.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::TipoCliente;

// The store's suppliers. The till creates them; only a downloaded row retires one.
#define POS_COLUMNAS_PROVEEDORES(C)                                                                                    \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(200))                                                               \
    C(rfc, "rfc", Texto, Nulo, LargoMaximo(13))                                                                        \
    C(telefono, "telefono", Texto, Nulo, LargoMaximo(32))                                                              \
    C(contacto, "contacto", Texto, Nulo, LargoMaximo(100))                                                             \
    C(diasCredito, "dias_credito", Entero, NoNulo, Defecto("0"))                                                       \
    C(activo, "activo", Booleano, NoNulo, Defecto("1"))                                                                \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
// The key is `id` alone, so two suppliers may share a `nombre` or an `rfc`, and a lookup by either
// can return several rows. A retired supplier keeps its row with `activo` at 0, since `compras`
// refers to this table and old purchases still need it; a query that wants current suppliers has
// to filter on `activo` itself. The defaults are SQL text: "0" and "1" stand bare, while a text
// default such as the one of `tipo` in the next list carries its own single quotes. An insert that
// omits both defaulted columns gives an active supplier with zero credit days.
POS_TABLA(Proveedor, ProveedoresCompanion, ProveedoresTable, "proveedores", POS_COLUMNAS_PROVEEDORES, "id")

// The store's customers. `saldo` is the balance the store server last reported; only the download writes it.
#define POS_COLUMNAS_CLIENTES(C)                                                                                       \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(200))                                                               \
    C(tipo, "tipo", Texto, NoNulo, Defecto("'persona'"), LargoMaximo(8))                                               \
    C(telefono, "telefono", Texto, Nulo, LargoMaximo(32))                                                              \
    C(correo, "correo", Texto, Nulo, LargoMaximo(120))                                                                 \
    C(domicilio, "domicilio", Texto, Nulo)                                                                             \
    C(notas, "notas", Texto, Nulo)                                                                                     \
    C(limiteCredito, "limite_credito", Entero, NoNulo, Defecto("0"))                                                   \
    C(saldo, "saldo", Entero, NoNulo, Defecto("0"))                                                                    \
    C(diasCredito, "dias_credito", Entero, NoNulo, Defecto("30"))                                                      \
    C(rfc, "rfc", Texto, Nulo, LargoMaximo(13))                                                                        \
    C(razonSocial, "razon_social", Texto, Nulo, LargoMaximo(254))                                                      \
    C(regimenFiscal, "regimen_fiscal", Texto, Nulo, LargoMaximo(3))                                                    \
    C(codigoPostal, "codigo_postal", Texto, Nulo, LargoMaximo(5))                                                      \
    C(usoCfdi, "uso_cfdi", Texto, Nulo, LargoMaximo(4))                                                                \
    C(activo, "activo", Booleano, NoNulo, Defecto("1"))                                                                \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
POS_TABLA(Cliente, ClientesCompanion, ClientesTable, "clientes", POS_COLUMNAS_CLIENTES, "id")

// Payments on account received at this till, numbered by the folio counter of document "abono".
#define POS_COLUMNAS_ABONOS_CLIENTE(C)                                                                                 \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(clienteId, "cliente_id", Texto, NoNulo, LargoExacto(36), Referencia("clientes"))                                 \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, LargoExacto(36))                                                 \
    C(turnoId, "turno_id", Texto, NoNulo, LargoExacto(36), Referencia("turnos"))                                       \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(serie, "serie", Texto, NoNulo, LargoMaximo(8))                                                                   \
    C(folio, "folio", Entero, NoNulo)                                                                                  \
    C(forma, "forma", Texto, NoNulo, LargoMaximo(16))                                                                  \
    C(monto, "monto", Entero, NoNulo)                                                                                  \
    C(recibido, "recibido", Entero, NoNulo)                                                                            \
    C(cambio, "cambio", Entero, NoNulo, Defecto("0"))                                                                  \
    C(fecha, "fecha", Texto, NoNulo)
POS_TABLA(AbonoCliente, AbonosClienteCompanion, AbonosClienteTable, "abonos_cliente", POS_COLUMNAS_ABONOS_CLIENTE, "id")

} // namespace pos::db
