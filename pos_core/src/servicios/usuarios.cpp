#include "servicios/usuarios.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_usuarios.h"
#include "dominio/errores.h"
#include "dominio/ids.h"
#include "servicios/bitacora.h"
#include "servicios/dispositivo.h"

#include <QDateTime>

#include <algorithm>

namespace pos {

namespace {

using U = db::UsuariosTable::c;
using std::chrono::seconds;

// PIN guessing: after this many wrong PINs in a row, PIN entry waits kEsperaInicial, doubling with every further
// wrong PIN up to kEsperaMaxima. The login counts the wrong PINs typed at the login; a PIN change counts those and the
// PINs refused as taken. The cap keeps the owner from ever being locked out for good.
constexpr int kFallosTolerados = 5;
constexpr seconds kEsperaInicial{30};
constexpr seconds kEsperaMaxima{300};

seconds esperaTras(int fallos) {
    if (fallos < kFallosTolerados) {
        return seconds{0};
    }
    const int duplicaciones = std::min(fallos - kFallosTolerados, 4);
    return std::min(kEsperaInicial * (1 << duplicaciones), kEsperaMaxima);
}

// "30 segundos", "1 minuto y 30 segundos", "5 minutos".
QString textoEspera(seconds espera) {
    const qint64 minutos = espera.count() / 60;
    const qint64 segundos = espera.count() % 60;
    const auto unidad = [](qint64 n, const char* singular, const char* plural) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? singular : plural);
    };
    if (minutos == 0) {
        return unidad(segundos, "segundo", "segundos");
    }
    QString texto = unidad(minutos, "minuto", "minutos");
    if (segundos > 0) {
        texto += QStringLiteral(" y ") + unidad(segundos, "segundo", "segundos");
    }
    return texto;
}

// A user is known by name in every list and report: a blank one is refused on creation and on every change.
const QString kUsuarioSinNombre = QStringLiteral("El usuario necesita nombre");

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

void ServicioUsuarios::validarPinNuevo(const QString& pin, const std::optional<QString>& excepto, bool* ocupado) {
    if (!esPinValido(pin)) {
        throw ErrorArgumento(QStringLiteral("El PIN debe tener de 4 a 8 dígitos"));
    }
    for (const auto& usuario : activos()) {
        if (usuario.id != excepto && verificarPin(pin, usuario.pinHash)) {
            if (ocupado) {
                *ocupado = true;
            }
            throw ErrorArgumento(QStringLiteral("Ese PIN ya lo usa otro usuario"));
        }
    }
}

std::chrono::seconds ServicioUsuarios::esperaPendiente(bool soloEntradas) {
    // The audit log holds every wrong PIN ("pin_fallido") and every login ("inicio_sesion") of this till, so the
    // count of wrong PINs since the last login survives a restart without any state of its own. A wrong PIN at the
    // login names no user; a PIN change refused as taken names who tried it, and only holds PIN changes back.
    const QString dispositivo = m_datos.leerConfig(kClaveDispositivo).value_or(QString());
    const QString cuales = soloEntradas ? QStringLiteral(" AND (accion = ? OR usuario_id IS NULL)") : QString();
    db::Parametros parametros{dispositivo, db::codigo(db::AccionBitacora::inicioSesion),
                              db::codigo(db::AccionBitacora::pinFallido)};
    if (soloEntradas) {
        parametros.push_back(db::codigo(db::AccionBitacora::inicioSesion));
    }
    parametros.push_back(qint64{kFallosTolerados + 5});
    const auto filas = m_datos.seleccionar(QStringLiteral("SELECT accion, fecha FROM bitacora WHERE dispositivo_id = ? "
                                                          "AND accion IN (?, ?)") +
                                               cuales + QStringLiteral(" ORDER BY rowid DESC LIMIT ?"),
                                           parametros);
    int fallos = 0;
    for (const auto& f : filas) {
        if (f.texto(QStringLiteral("accion")) != db::codigo(db::AccionBitacora::pinFallido)) {
            break;
        }
        ++fallos;
    }
    const seconds espera = esperaTras(fallos);
    if (espera == seconds{0}) {
        return espera;
    }
    const Instante ahora = m_reloj();
    const QDateTime ultimo = QDateTime::fromString(filas.front().texto(QStringLiteral("fecha")), Qt::ISODateWithMs);
    // A date that cannot be read, or one ahead of the clock (the clock was set back), never holds anybody out.
    if (!ultimo.isValid() || instanteDe(ultimo) > ahora) {
        return seconds{0};
    }
    const auto pasado = std::chrono::duration_cast<seconds>(ahora - instanteDe(ultimo));
    return pasado >= espera ? seconds{0} : espera - pasado;
}

void ServicioUsuarios::exigirSinEspera(bool soloEntradas) {
    const seconds espera = esperaPendiente(soloEntradas);
    if (espera > seconds{0}) {
        throw ErrorEstado(QStringLiteral("Demasiados intentos con un PIN equivocado: espera ") + textoEspera(espera) +
                          QStringLiteral(" para volver a intentarlo."));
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
        if (nombre.trimmed().isEmpty()) {
            throw ErrorArgumento(kUsuarioSinNombre);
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
    if (pin) {
        exigirSinEspera(false);
    }
    bool ocupado = false;
    try {
        return m_datos.transaccion([&] {
            const auto actual = m_datos.usuarios().unica(db::igual(U::id, id));
            const QString limpio = nombre.trimmed();
            if (limpio.isEmpty()) {
                throw ErrorArgumento(kUsuarioSinNombre);
            }
            if (pin) {
                validarPinNuevo(*pin, id, &ocupado);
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
    } catch (const ErrorArgumento&) {
        // "Taken" tells that the PIN opens another user: it counts as a wrong PIN for the next PIN changes (never for
        // the login, which nobody tried) and leaves its trace, written after the refused change was rolled back.
        if (ocupado) {
            m_datos.transaccion([&] {
                registrarEvento(m_datos, db::AccionBitacora::pinFallido, m_reloj(), sesion.usuario.id,
                                QStringLiteral("Cambio de PIN: el PIN tecleado ya es de otro usuario"), id);
            });
        }
        throw;
    }
}

void ServicioUsuarios::desactivar(const QString& id, const Sesion& sesion) {
    sesion.exigir(Permiso::administrarUsuarios);
    if (id == sesion.usuario.id) {
        throw ErrorArgumento(QStringLiteral("No puedes desactivarte a ti mismo"));
    }
    m_datos.transaccion([&] {
        if (!m_datos.usuarios().unicaONinguna(db::igual(U::id, id))) {
            throw ErrorArgumento(QStringLiteral("Usuario inexistente"));
        }
        m_datos.usuarios().actualizar(db::UsuariosCompanion{.activo = false, .actualizadoEn = fechaHoraIso(m_reloj())},
                                      db::igual(U::id, id));
    });
}

std::optional<Sesion> ServicioUsuarios::entrar(const QString& pin) {
    const Instante ahora = m_reloj();
    // While the wait runs no PIN is even tried, the right one included: nothing is learnt and nothing is logged.
    exigirSinEspera(true);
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
