#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/usuario.h"

namespace pos::db {

using ::pos::Usuario;

// The people who log in with a PIN. `pin_hash` never shows in a text form; `rol` holds the role's code. The row
// type is the domain's `Usuario`, which the logged-in session carries.
#define POS_COLUMNAS_USUARIOS(C)                                                                                       \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 100, nullptr)                                                       \
    C(pinHash, "pin_hash", TextoSecreto, NoNulo, nullptr, 0, 200, nullptr)                                             \
    C(rol, "rol", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                              \
    C(activo, "activo", Booleano, NoNulo, "1", 0, 0, nullptr)                                                          \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA_DE_FILA(Usuario, UsuariosCompanion, UsuariosTable, "usuarios", POS_COLUMNAS_USUARIOS, "id")

// Cash shifts of a till, from the opening float to the closing count; at most one open per device.
#define POS_COLUMNAS_TURNOS(C)                                                                                         \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                        \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(abiertoEn, "abierto_en", Texto, NoNulo, nullptr, 0, 0, nullptr)                                                  \
    C(fondoInicial, "fondo_inicial", Entero, NoNulo, nullptr, 0, 0, nullptr)                                           \
    C(estado, "estado", Texto, NoNulo, "'abierto'", 0, 16, nullptr)                                                    \
    C(cerradoEn, "cerrado_en", Texto, Nulo, nullptr, 0, 0, nullptr)                                                    \
    C(cerradoPor, "cerrado_por", Texto, Nulo, nullptr, 36, 36, nullptr)                                                \
    C(efectivoEsperado, "efectivo_esperado", Entero, Nulo, nullptr, 0, 0, nullptr)                                     \
    C(efectivoContado, "efectivo_contado", Entero, Nulo, nullptr, 0, 0, nullptr)                                       \
    C(diferencia, "diferencia", Entero, Nulo, nullptr, 0, 0, nullptr)
POS_TABLA(Turno, TurnosCompanion, TurnosTable, "turnos", POS_COLUMNAS_TURNOS, "id")

// Cash put into or taken out of the drawer during a shift; the direction is `tipo`, never a sign.
#define POS_COLUMNAS_MOVIMIENTOS_CAJA(C)                                                                               \
    C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                               \
    C(turnoId, "turno_id", Texto, NoNulo, nullptr, 36, 36, "REFERENCES turnos (id)")                                   \
    C(tipo, "tipo", Texto, NoNulo, nullptr, 0, 16, nullptr)                                                            \
    C(monto, "monto", Entero, NoNulo, nullptr, 0, 0, nullptr)                                                          \
    C(motivo, "motivo", Texto, NoNulo, nullptr, 0, 200, nullptr)                                                       \
    C(usuarioId, "usuario_id", Texto, NoNulo, nullptr, 36, 36, nullptr)                                                \
    C(fecha, "fecha", Texto, NoNulo, nullptr, 0, 0, nullptr)
POS_TABLA(MovimientoCaja, MovimientosCajaCompanion, MovimientosCajaTable, "movimientos_caja",
          POS_COLUMNAS_MOVIMIENTOS_CAJA, "id")

// `turnos`.`estado`.
#define POS_ESTADOS_TURNO(X) X(abierto, "abierto") X(cerrado, "cerrado")
POS_CODIGOS(EstadoTurno, POS_ESTADOS_TURNO)

// `movimientos_caja`.`tipo`.
#define POS_TIPOS_MOVIMIENTO_CAJA(X) X(entrada, "entrada") X(retiro, "retiro")
POS_CODIGOS(TipoMovimientoCaja, POS_TIPOS_MOVIMIENTO_CAJA)

} // namespace pos::db
