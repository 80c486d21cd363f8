#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

namespace pos::db {

using ::pos::TipoCliente;

// The store's suppliers. The till creates them; only a downloaded row retires one.
#define POS_COLUMNAS_PROVEEDORES(C)                                                                                    \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 200, nullptr)                                                       \
    C(rfc, "rfc", Texto, Nulo, nullptr, 0, 13, nullptr)                                                                \
    C(telefono, "telefono", Texto, Nulo, nullptr, 0, 32, nullptr)                                                      \
    C(contacto, "contacto", Texto, Nulo, nullptr, 0, 100, nullptr)                                                     \
    C(diasCredito, "dias_credito", Entero, NoNulo, "0", 0, 0, nullptr)                                                 \
    C(activo, "activo", Booleano, NoNulo, "1", 0, 0, nullptr)                                                          \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(Proveedor, ProveedoresCompanion, ProveedoresTable, "proveedores", POS_COLUMNAS_PROVEEDORES, "id")

// The store's customers. `saldo` is the balance the store server last reported; only the download writes it.
#define POS_COLUMNAS_CLIENTES(C)                                                                                       \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 200, nullptr)                                                       \
    C(tipo, "tipo", Texto, NoNulo, "'persona'", 0, 8, nullptr)                                                         \
    C(telefono, "telefono", Texto, Nulo, nullptr, 0, 32, nullptr)                                                      \
    C(correo, "correo", Texto, Nulo, nullptr, 0, 120, nullptr)                                                         \
    C(domicilio, "domicilio", Texto, Nulo, nullptr, 0, 0, nullptr)                                                     \
    C(notas, "notas", Texto, Nulo, nullptr, 0, 0, nullptr)                                                             \
    C(limiteCredito, "limite_credito", Entero, NoNulo, "0", 0, 0, nullptr)                                             \
    C(saldo, "saldo", Entero, NoNulo, "0", 0, 0, nullptr)                                                              \
    C(diasCredito, "dias_credito", Entero, NoNulo, "30", 0, 0, nullptr)                                                \
    C(rfc, "rfc", Texto, Nulo, nullptr, 0, 13, nullptr)                                                                \
    C(razonSocial, "razon_social", Texto, Nulo, nullptr, 0, 254, nullptr)                                              \
    C(regimenFiscal, "regimen_fiscal", Texto, Nulo, nullptr, 0, 3, nullptr)                                            \
    C(codigoPostal, "codigo_postal", Texto, Nulo, nullptr, 0, 5, nullptr)                                              \
    C(usoCfdi, "uso_cfdi", Texto, Nulo, nullptr, 0, 4, nullptr)                                                        \
    C(activo, "activo", Booleano, NoNulo, "1", 0, 0, nullptr)                                                          \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(Cliente, ClientesCompanion, ClientesTable, "clientes", POS_COLUMNAS_CLIENTES, "id")

// Payments on account received at this till, numbered by the folio counter of document "abono".
#define POS_COLUMNAS_ABONOS_CLIENTE(C)                                                                                 \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(clienteId, "cliente_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES clientes (id)")                             \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                        \
    C(turnoId, "turno_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES turnos (id)")                                   \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(serie, "serie", Texto, NoNulo, nullptr, 0, 8, nullptr)                                                           \
    C(folio, "folio", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(forma, "forma", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                          \
    C(monto, "monto", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(recibido, "recibido", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                    \
    C(cambio, "cambio", Entero, NoNulo, "0", 0, 0, nullptr)                                                            \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(AbonoCliente, AbonosClienteCompanion, AbonosClienteTable, "abonos_cliente", POS_COLUMNAS_ABONOS_CLIENTE, "id")

} // namespace pos::db
