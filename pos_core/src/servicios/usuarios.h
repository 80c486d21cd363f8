#pragma once

#include "db/tablas_usuarios.h"
#include "dominio/fechas.h"
#include "dominio/pin.h"
#include "dominio/sesion.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The till's users: a name, a PIN that is the only credential, and a role. Users are never deleted, only
// deactivated; an inactive user cannot log in and does not count for PIN uniqueness. The typed PIN is only ever
// hashed: it never reaches a row, an error text or an audit detail.
class ServicioUsuarios {
public:
    // `iteraciones` is the count used for new hashes; stored hashes are checked under their own count.
    explicit ServicioUsuarios(db::BaseDatos& datos, Reloj reloj = relojDelSistema, int iteraciones = kIteracionesPin)
        : m_datos(datos), m_reloj(std::move(reloj)), m_iteraciones(iteraciones) {}

    // Whether the store has any user, active or not (no user: first use).
    bool hayUsuarios();
    // The active users, in the database's order.
    std::vector<db::Usuario> activos();

    // Creates a user. The first user of a store needs no session and must be the owner; every later one needs a
    // session with administrarUsuarios.
    db::Usuario crear(const QString& nombre, const QString& pin, Rol rol,
                      const std::optional<Sesion>& por = std::nullopt);
    // Changes the name, and the PIN and the role when given; gives the row as stored. Users may change their own
    // name and PIN; anyone else's data, and any role (their own included), needs administrarUsuarios.
    db::Usuario actualizar(const QString& id, const Sesion& sesion, const QString& nombre,
                           const std::optional<QString>& pin = std::nullopt, std::optional<Rol> rol = std::nullopt);
    // Marks a user inactive; nobody can deactivate themselves, and an unknown id is refused.
    void desactivar(const QString& id, const Sesion& sesion);

    // The PIN login: the session of the active user whose PIN this is, or none. Either way the attempt is logged.
    // After 5 wrong PINs in a row PIN entry is refused for 30 seconds, doubling with each further wrong PIN up to 5
    // minutes; a right PIN starts the count again. A PIN change refused as taken counts for later PIN changes, not
    // for the login.
    std::optional<Sesion> entrar(const QString& pin);

private:
    // The first active user whose stored hash the PIN matches; a hash that cannot be read matches nothing.
    std::optional<db::Usuario> buscarPorPin(const QString& pin);
    // Refuses a PIN that is not 4 to 8 decimal digits, or that an active user other than `excepto` already has (and
    // then sets `ocupado`).
    void validarPinNuevo(const QString& pin, const std::optional<QString>& excepto, bool* ocupado = nullptr);
    // What is left of the wait that wrong PINs impose on PIN entry (0: none): at the login (`soloEntradas`) from the
    // wrong PINs typed there, for a PIN change from those and the changes refused as taken. Reads the clock only when
    // there is a wait to measure.
    std::chrono::seconds esperaPendiente(bool soloEntradas);
    // Refuses PIN entry, with the wait in the sentence, while that wait runs.
    void exigirSinEspera(bool soloEntradas);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    int m_iteraciones;
};

} // namespace pos
