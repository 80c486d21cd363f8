/*
 * Keeps the logged-in user, the open shift and the cached settings in step with the database.
 * Reads and writes run as jobs through m_nucleo, which get copies of what they need; their
 * continuations, tied to this object, then update m_sesion or m_ajustes and emit the matching
 * signal. The cache therefore changes after the database has answered, not when the call is made.
 * Shift operations and most settings need a session, while the theme and the first set-up of a
 * store do not.
 */
#include "estado/sesion_turno.h"

#include "db/tabla_bd.h"

namespace pos::app {

SesionTurno::SesionTurno(NucleoEstado& nucleo) : m_nucleo(nucleo) {
    // These values stand until ponerAjustes replaces the whole struct with the stored settings, or
    // guardarPreferencias replaces the preferences alone.
    m_ajustes.preferencias.ivaPorOmision = QStringLiteral("16");
    m_ajustes.preferencias.unidadPorOmision = QStringLiteral("pieza");
    m_ajustes.preferencias.gananciaPb = 3000;
}

// Static, so it cannot touch m_ajustes from the database thread: it fills a struct of its own, and
// ponerAjustes takes that over later.
AjustesNegocio SesionTurno::leerAjustes(Servicios& s, db::BaseDatos& datos) {
    AjustesNegocio a;
    a.hayUsuarios = s.usuarios.hayUsuarios();
    a.nombreNegocio = datos.leerConfig(kClaveNombreNegocio).value_or(QString());
    a.turno = s.caja.turnoAbierto();
    a.configTicket = s.tickets.configuracion();
    a.configBascula = leerConfigBascula(datos);
    a.preferencias = leerPreferencias(datos);
    a.impuestoAdicional = leerImpuestoAdicional(datos);
    // "claro" and "oscuro" exactly; anything else, or nothing, follows the system.
    a.tema = desdeCodigo<ModoTema>(datos.leerConfig(kClaveTema).value_or(QString())).value_or(ModoTema::sistema);
    return a;
}

// ---- Login and shift ----

QFuture<bool> SesionTurno::entrar(const QString& pin) {
    // Login and shift are read in one job, so the shift that arrives with the session belongs to
    // the same moment. The PIN is captured by value because the job runs after this call has
    // returned.
    auto resultado = m_nucleo.bd([pin](Servicios& s) {
        auto sesion = s.usuarios.entrar(pin);
        return std::make_pair(sesion, s.caja.turnoAbierto());
    });
    return continuar(resultado, this, [this](std::pair<std::optional<Sesion>, std::optional<db::Turno>> r) {
        // A PIN that gives no session empties m_sesion as well, even if somebody was logged in,
        // and the notice goes out either way; the caller tells the two apart by the returned bool.
        m_sesion = r.first;
        m_ajustes.turno = r.second;
        emit sesionCambio();
        return m_sesion.has_value();
    });
}

void SesionTurno::salir() {
    // The cached shift stays, since a logout does not close it. Jobs already submitted carry their
    // own copy of the session and go on with it.
    m_sesion.reset();
    emit sesionCambio();
}

QFuture<void> SesionTurno::recargarSesion() {
    if (!m_sesion) {
        return listo();
    }
    // Copied now, because m_sesion may be reset or replaced before the job runs.
    const QString id = m_sesion->usuario.id;
    auto fila = m_nucleo.conDatos([id](Servicios&, db::BaseDatos& datos) {
        const auto usuario = datos.usuarios().unica(db::igual(db::UsuariosTable::c::id, id));
        // The role is derived again from the stored row, so a changed role takes effect without a
        // new login.
        return Sesion{usuario, rolDesdeCodigo(usuario.rol)};
    });
    return continuar(fila, this, [this](Sesion sesion) {
        // Somebody else may have logged in meanwhile; only the same user's session is rebuilt.
        if (m_sesion && m_sesion->usuario.id == sesion.usuario.id) {
            m_sesion = sesion;
            emit sesionCambio();
        }
    });
}

QFuture<void> SesionTurno::abrirCaja(qint64 fondoInicial) {
    auto apertura =
        conSesion([fondoInicial](Servicios& s, const Sesion& sesion) { return s.caja.abrir(sesion, fondoInicial); });
    return continuar(apertura, this, [this](db::Turno turno) {
        m_ajustes.turno = turno;
        emit turnoCambio();
    });
}

QFuture<CorteCaja> SesionTurno::cerrarCaja(qint64 efectivoContado) {
    auto cierre = conSesion(
        [efectivoContado](Servicios& s, const Sesion& sesion) { return s.caja.cerrar(sesion, efectivoContado); });
    return continuar(cierre, this, [this](CorteCaja corte) {
        // Reached only once the close has gone through, so the cache does not lose a shift that is
        // still open in the database.
        m_ajustes.turno.reset();
        emit turnoCambio();
        return corte;
    });
}

QFuture<void> SesionTurno::configurarNegocio(const QString& direccion, const QString& nombreDueno,
                                             const QString& nombreNegocio, const QString& pin,
                                             const PreferenciasNegocio& preferencias, const QString& sucursal,
                                             const QString& telefono) {
    // Captures copies of the arguments and leaves m_sesion and m_ajustes alone, so nobody is
    // logged in when it ends.
    return m_nucleo.conDatos([=](Servicios& s, db::BaseDatos& datos) {
        // All or nothing: a store is never left with an owner and half its settings.
        datos.transaccion([&] {
            // The user has to exist before the login below can find the PIN; the session from that
            // login then authorises the two saves.
            s.usuarios.crear(nombreDueno, pin, Rol::dueno);
            // A session for these steps only: the owner logs in on the PIN screen afterwards.
            const auto sesion = s.usuarios.entrar(pin);
            if (!sesion) {
                // Throwing out of the transaction also takes back the user just created.
                throw ErrorEstado(QStringLiteral("No se pudo iniciar sesión con el PIN nuevo"));
            }
            // Starts from the stored configuration, so ticket fields not set here keep their
            // values. Only the business name is trimmed.
            ConfigTicket config = s.tickets.configuracion();
            config.negocio = nombreNegocio.trimmed();
            config.sucursal = sucursal;
            config.direccion = direccion;
            config.telefono = telefono;
            s.tickets.guardarConfiguracion(config, *sesion);
            // The qualification is needed: inside this class the plain name finds the member
            // guardarPreferencias, not the free function.
            pos::guardarPreferencias(datos, preferencias, *sesion);
            datos.guardarConfig(kClaveCatalogoPrecargado, QStringLiteral("no"));
        });
    });
}

// ---- Settings ----

QFuture<void> SesionTurno::guardarConfigTicket(const ConfigTicket& config) {
    auto guardada = conSesion([config](Servicios& s, const Sesion& sesion) {
        s.tickets.guardarConfiguracion(config, sesion);
        return s.tickets.configuracion();
    });
    return continuar(guardada, this, [this](ConfigTicket leida) {
        m_ajustes.configTicket = leida;
        // The cache holds the business name twice, here and inside configTicket; both must change
        // together or screens would show different names.
        m_ajustes.nombreNegocio = leida.negocio;
        emit ajustesCambio();
    });
}

// T comes from the member pointer, and f is called as f(datos, sesion) and must return the value
// read back. Being defined in this source file, the template can be used only here.
template <class T, class F> QFuture<void> SesionTurno::guardarAjuste(T AjustesNegocio::*campo, F f) {
    if (!m_sesion) {
        return fallido<void>(ErrorEstado(kIniciaSesion));
    }
    // The session is copied into the job, so a logout while it waits does not affect the save. The
    // lambda is not mutable, so f must be callable as const.
    auto guardado = m_nucleo.conDatos(
        [f = std::move(f), sesion = *m_sesion](Servicios&, db::BaseDatos& datos) { return f(datos, sesion); });
    return continuar(guardado, this, [this, campo](T leido) {
        m_ajustes.*campo = std::move(leido);
        emit ajustesCambio();
    });
}

QFuture<void> SesionTurno::guardarPreferencias(const PreferenciasNegocio& preferencias) {
    // Reading back after saving puts into the cache what the database holds, not what the screen
    // sent; the two settings below follow the same pattern.
    return guardarAjuste(&AjustesNegocio::preferencias, [preferencias](db::BaseDatos& datos, const Sesion& sesion) {
        pos::guardarPreferencias(datos, preferencias, sesion);
        return leerPreferencias(datos);
    });
}

QFuture<void> SesionTurno::guardarConfigBascula(const ConfigBascula& config) {
    return guardarAjuste(&AjustesNegocio::configBascula, [config](db::BaseDatos& datos, const Sesion& sesion) {
        pos::guardarConfigBascula(datos, config, sesion);
        return leerConfigBascula(datos);
    });
}

QFuture<void> SesionTurno::guardarImpuestoAdicional(const ImpuestoAdicional& impuesto) {
    return guardarAjuste(&AjustesNegocio::impuestoAdicional, [impuesto](db::BaseDatos& datos, const Sesion& sesion) {
        pos::guardarImpuestoAdicional(datos, impuesto, sesion);
        return leerImpuestoAdicional(datos);
    });
}

// Needs no session, so it also works before login. The value is cached as given, without reading
// it back.
QFuture<void> SesionTurno::cambiarTema(ModoTema tema) {
    auto guardado =
        m_nucleo.conDatos([tema](Servicios&, db::BaseDatos& datos) { datos.guardarConfig(kClaveTema, codigo(tema)); });
    return continuar(guardado, this, [this, tema] {
        m_ajustes.tema = tema;
        emit ajustesCambio();
    });
}

} // namespace pos::app
