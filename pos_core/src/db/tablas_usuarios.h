/*
 * Describes who works at the till and the cash they answer for: users, shifts, and the cash
 * movements within a shift. A movement needs its shift by foreign key, whereas the user ids in
 * shifts and movements are plain text columns, so a missing user does not block them. Because
 * `monto` carries no sign, a total must look at `tipo`: an entrada of 200 and a retiro of 500 net
 * to -300, while a bare sum gives 700. The closing columns of a shift are NULL until there is a
 * count, which is not the same as a difference of 0.
 */
#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/usuario.h"

namespace pos::db {

using ::pos::Usuario;

// The people who log in with a PIN. `pin_hash` never shows in a text form; `rol` holds the role's code. The row
// type is the domain's `Usuario`, which the logged-in session carries.
#define POS_COLUMNAS_USUARIOS(C)                                                                                       \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(100))                                                               \
    C(pinHash, "pin_hash", TextoSecreto, NoNulo, LargoMaximo(200))                                                     \
    C(rol, "rol", Texto, NoNulo, LargoMaximo(16))                                                                      \
    C(activo, "activo", Booleano, NoNulo, Defecto("1"))                                                                \
    C(actualizadoEn, "actualizado_en", Texto, NoNulo)
// Unlike the other tables here, this one uses POS_TABLA_DE_FILA, because its row type already
// exists in dominio/usuario.h; the include and the using declaration above must come before it,
// and a change to the columns has to be matched in that type. Keep `pin_hash` as TextoSecreto:
// declared as Texto it would lose what keeps it out of text forms. Names are not unique, so a
// person is identified by `id`. A new row is active unless `activo` says otherwise.
POS_TABLA_DE_FILA(Usuario, UsuariosCompanion, UsuariosTable, "usuarios", POS_COLUMNAS_USUARIOS, "id")

// Cash shifts of a till, from the opening float to the closing count; at most one open per device.
#define POS_COLUMNAS_TURNOS(C)                                                                                         \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, LargoExacto(36))                                                 \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(abiertoEn, "abierto_en", Texto, NoNulo)                                                                          \
    C(fondoInicial, "fondo_inicial", Entero, NoNulo)                                                                   \
    C(estado, "estado", Texto, NoNulo, Defecto("'abierto'"), LargoMaximo(16))                                          \
    C(cerradoEn, "cerrado_en", Texto, Nulo)                                                                            \
    C(cerradoPor, "cerrado_por", Texto, Nulo, LargoExacto(36))                                                         \
    C(efectivoEsperado, "efectivo_esperado", Entero, Nulo)                                                             \
    C(efectivoContado, "efectivo_contado", Entero, Nulo)                                                               \
    C(diferencia, "diferencia", Entero, Nulo)
POS_TABLA(Turno, TurnosCompanion, TurnosTable, "turnos", POS_COLUMNAS_TURNOS, "id")

// Cash put into or taken out of the drawer during a shift; the direction is `tipo`, never a sign.
#define POS_COLUMNAS_MOVIMIENTOS_CAJA(C)                                                                               \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(turnoId, "turno_id", Texto, NoNulo, LargoExacto(36), Referencia("turnos"))                                       \
    C(tipo, "tipo", Texto, NoNulo, LargoMaximo(16))                                                                    \
    C(monto, "monto", Entero, NoNulo)                                                                                  \
    C(motivo, "motivo", Texto, NoNulo, LargoMaximo(200))                                                               \
    C(usuarioId, "usuario_id", Texto, NoNulo, LargoExacto(36))                                                         \
    C(fecha, "fecha", Texto, NoNulo)
POS_TABLA(MovimientoCaja, MovimientosCajaCompanion, MovimientosCajaTable, "movimientos_caja",
          POS_COLUMNAS_MOVIMIENTOS_CAJA, "id")

// `turnos`.`estado`.
#define POS_ESTADOS_TURNO(X) X(abierto, "abierto") X(cerrado, "cerrado")
POS_CODIGOS(EstadoTurno, POS_ESTADOS_TURNO)

// `movimientos_caja`.`tipo`.
#define POS_TIPOS_MOVIMIENTO_CAJA(X) X(entrada, "entrada") X(retiro, "retiro")
POS_CODIGOS(TipoMovimientoCaja, POS_TIPOS_MOVIMIENTO_CAJA)

} // namespace pos::db
