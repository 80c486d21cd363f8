#include "servicios/usuarios.h"

#include "dominio/errores.h"
#include "dominio/ids.h"
#include "servicios/bitacora.h"

namespace pos {

namespace {

using U = db::UsuariosTable::c;

constexpr qsizetype kMinimoDigitosPin = 4;
constexpr qsizetype kMaximoDigitosPin = 8;

// ASCII digits only, and nothing after them (not even a final line break).
bool esPinValido(const QString& pin) {
    if (pin.size() < kMinimoDigitosPin || pin.size() > kMaximoDigitosPin) {
        return false;
    }
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ServicioUsuarios::hayUsuarios() {
    return !m_datos.usuarios().lista({}, {}, 1).empty();
}

std::vector<db::Usuario> ServicioUsuarios::activos() {
    return m_datos.usuarios().lista(db::igual(U::activo, true));
}

std::optional<db::Usuario> ServicioUsuarios::buscarPorPin(const QString& pin) {
    for (auto& usuario : activos()) {
        if (verificarPin(pin, usuario.pinHash)) {
            return std::move(usuario);
        }
    }
    return std::nullopt;
}

void ServicioUsuarios::validarPinNuevo(const QString& pin, const std::optional<QString>& excepto) {
    if (!esPinValido(pin)) {
        throw ErrorArgumento(QStringLiteral("El PIN debe tener de 4 a 8 dígitos"));
    }
    for (const auto& usuario : activos()) {
        if (usuario.id != excepto && verificarPin(pin, usuario.pinHash)) {
            throw ErrorArgumento(QStringLiteral("Ese PIN ya lo usa otro usuario"));
        }
    }
}

db::Usuario ServicioUsuarios::crear(const QString& nombre, const QString& pin, Rol rol,
                                    const std::optional<Sesion>& por) {
    // The checks and the insert are one unit: no other writer can take the PIN (or create the first owner)
    // between them.
    return m_datos.transaccion([&] {
        if (hayUsuarios()) {
            if (!por) {
                throw ErrorEstado(QStringLiteral("Se necesita sesión para crear usuarios"));
            }
            por->exigir(Permiso::administrarUsuarios);
        } else if (rol != Rol::dueno) {
            throw ErrorArgumento(QStringLiteral("El primer usuario debe ser el dueño"));
        }
        validarPinNuevo(pin, std::nullopt);
        return m_datos.usuarios().insertarDevolviendo(db::UsuariosCompanion{.id = nuevoId(),
                                                                            .nombre = nombre.trimmed(),
                                                                            .pinHash = hashPin(pin, m_iteraciones),
                                                                            .rol = codigo(rol),
                                                                            .actualizadoEn = fechaHoraIso(m_reloj())});
    });
}

db::Usuario ServicioUsuarios::actualizar(const QString& id, const Sesion& sesion, const QString& nombre,
                                         const std::optional<QString>& pin, std::optional<Rol> rol) {
    if (id != sesion.usuario.id || rol) {
        sesion.exigir(Permiso::administrarUsuarios);
    }
    return m_datos.transaccion([&] {
        const auto actual = m_datos.usuarios().unica(db::igual(U::id, id));
        const QString limpio = nombre.trimmed();
        if (limpio.isEmpty()) {
            throw ErrorArgumento(QStringLiteral("El usuario necesita nombre"));
        }
        if (pin) {
            validarPinNuevo(*pin, id);
        }
        const QString dueno = codigo(Rol::dueno);
        if (rol && *rol != Rol::dueno && actual.rol == dueno &&
            m_datos.usuarios().contar(U::id, db::igual(U::rol, dueno) && db::igual(U::activo, true)) < 2) {
            throw ErrorArgumento(QStringLiteral("Debe quedar al menos un dueño"));
        }
        db::UsuariosCompanion cambios{.nombre = limpio, .actualizadoEn = fechaHoraIso(m_reloj())};
        if (pin) {
            cambios.pinHash = hashPin(*pin, m_iteraciones);
        }
        if (rol) {
            cambios.rol = codigo(*rol);
        }
        m_datos.usuarios().actualizar(cambios, db::igual(U::id, id));
        return m_datos.usuarios().unica(db::igual(U::id, id));
    });
}

void ServicioUsuarios::desactivar(const QString& id, const Sesion& sesion) {
    sesion.exigir(Permiso::administrarUsuarios);
    if (id == sesion.usuario.id) {
        throw ErrorArgumento(QStringLiteral("No puedes desactivarte a ti mismo"));
    }
    m_datos.usuarios().actualizar(db::UsuariosCompanion{.activo = false, .actualizadoEn = fechaHoraIso(m_reloj())},
                                  db::igual(U::id, id));
}

std::optional<Sesion> ServicioUsuarios::entrar(const QString& pin) {
    const Instante ahora = m_reloj();
    auto usuario = buscarPorPin(pin);
    std::optional<Sesion> sesion;
    if (usuario) {
        // The role is read before anything is logged: a row with an unknown role fails without a login event.
        const Rol rol = rolDesdeCodigo(usuario->rol);
        sesion = Sesion{std::move(*usuario), rol};
    }
    // The event and its outbox entry go in together. A failed attempt names no user and never the typed text.
    m_datos.transaccion([&] {
        registrarEvento(m_datos, sesion ? db::AccionBitacora::inicioSesion : db::AccionBitacora::pinFallido, ahora,
                        sesion ? std::optional<QString>(sesion->usuario.id) : std::nullopt);
    });
    return sesion;
}

} // namespace pos
