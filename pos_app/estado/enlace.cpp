// The state's links: to a store server, the first-use join, the move to the cloud, and the cloud account.
#include "estado/enlace.h"

#include "servicios/negocio.h"
#include "sync/direcciones.h"

#include <QRegularExpression>

namespace pos::app {

namespace {

const QString kCodigoNoValido = QStringLiteral("El código no es válido o ya se usó");

QString errorDelServidor(int estado) {
    return QStringLiteral("El servidor respondió con un error (%1)").arg(estado);
}

// The sentence of a network failure that must reach the owner as it is: a plain-http peer outside the local
// network, or another certificate at the pinned server's address. None for the others.
std::optional<QString> fraseDeRed(const ErrorRed& e) {
    if (e.motivo() == ErrorRed::Motivo::fueraDeRedLocal || e.motivo() == ErrorRed::Motivo::certificadoDistinto) {
        return e.mensaje();
    }
    return std::nullopt;
}

// The user's sentence for a failed link to `direccion` (the address with its scheme, as typed).
QString textoFalloVinculo(std::exception_ptr fallo, const QString& direccion) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorSincronizacion& e) {
        const auto mensaje = e.mensajeDelServidor();
        switch (e.estado()) {
        case 404:
            return kCodigoNoValido;
        case 422:
            return mensaje && !mensaje->startsWith(QStringLiteral("Código")) ? *mensaje : kCodigoNoValido;
        case 402:
        case 403:
        case 409:
            return mensaje.value_or(errorDelServidor(e.estado()));
        default:
            return errorDelServidor(e.estado());
        }
    } catch (const ErrorArgumento& e) {
        return e.mensaje(); // refused before anything was sent
    } catch (const ErrorRed& e) {
        if (auto frase = fraseDeRed(e)) {
            return *frase;
        }
    } catch (...) {
    }
    return QStringLiteral("No se pudo conectar con %1: revisa la dirección y que el servidor esté encendido")
        .arg(direccion);
}

// The user's sentence for a failed request to the store server to move to the cloud.
QString textoFalloMudanza(std::exception_ptr fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorSincronizacion& e) {
        return e.mensajeDelServidor().value_or(
            QStringLiteral("El servidor de la tienda respondió con un error (%1)").arg(e.estado()));
    } catch (const ErrorRed& e) {
        if (auto frase = fraseDeRed(e)) {
            return *frase;
        }
    } catch (...) {
    }
    return QStringLiteral(
        "No se pudo hablar con el servidor de la tienda. Revisa que esté encendido y vuelve a intentarlo.");
}

// Runs `f` and turns any failure into an argument error with `texto` of it.
template <class F, class T> void conFrase(F f, T texto) {
    try {
        f();
    } catch (...) {
        throw ErrorArgumento(texto(std::current_exception()));
    }
}

// A failed future when the logged-in user may not configure the till.
std::optional<std::exception_ptr> faltaConfigurar(const std::optional<Sesion>& sesion) {
    try {
        if (!sesion) {
            throw ErrorEstado(QStringLiteral("Inicia sesión primero"));
        }
        sesion->exigir(Permiso::configurar);
    } catch (...) {
        return std::current_exception();
    }
    return std::nullopt;
}

} // namespace

DireccionServidor normalizarDireccionServidor(const QString& tecleada) {
    const QString limpia = tecleada.trimmed();
    if (limpia.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("Escribe la dirección del servidor"));
    }
    const bool conEsquema =
        limpia.startsWith(QStringLiteral("http://")) || limpia.startsWith(QStringLiteral("https://"));
    // The store server serves https unless it was started without TLS: https is tried first.
    const QString direccion = conEsquema ? limpia : QStringLiteral("https://") + limpia;
    const auto conBarra = [](const QString& d) { return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'); };
    const auto parseada = parsearDireccion(conBarra(direccion));
    if (!parseada || parseada->host.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    // Plain http only inside the shop's network: refused here, before anything is sent.
    exigirDireccionPermitida(*parseada);
    DireccionServidor d{direccion, *parseada, std::nullopt};
    if (!conEsquema && esHostLocal(parseada->host)) {
        d.plana = parsearDireccion(conBarra(QStringLiteral("http://") + limpia));
    }
    return d;
}

bool codigoDeVinculoValido(const QString& codigo) {
    static const QRegularExpression patron(QStringLiteral("^[A-Za-z0-9_]{4,}$"));
    return patron.match(codigo).hasMatch();
}

bool Enlace::enLaNube() const {
    return pos::esNube(m_servidorUrl, m_nucleo.opciones.sincronizador.urlNube);
}

QFuture<void> Enlace::pasadaPropia() {
    if (!m_sincronizando) {
        return sincronizarAhora();
    }
    // A pass started by the timer or a button runs: its outcome is not this caller's.
    return continuar(m_pasada, this, [this] { return pasadaPropia(); });
}

QFuture<void> Enlace::conectarServidor(const QString& codigo, const QString& direccion, const QString& nombre,
                                       const std::optional<QString>& huella) {
    // Whether the store has users is read now: users may have come down since the state was loaded.
    auto hayUsuarios = m_nucleo.bd([](Servicios& s) { return s.usuarios.hayUsuarios(); });
    auto vinculo = continuar(hayUsuarios, this, [=, this](bool conUsuarios) {
        if (conUsuarios) {
            if (auto falta = faltaConfigurar(m_sesion.sesion())) {
                std::rethrow_exception(*falta);
            }
        }
        const DireccionServidor d = normalizarDireccionServidor(direccion);
        const QString limpio = codigo.trimmed();
        if (!codigoDeVinculoValido(limpio)) {
            throw ErrorArgumento(QStringLiteral("Escribe el código de vinculación"));
        }
        const QString caja = nombre.trimmed().isEmpty() ? QStringLiteral("Caja") : nombre.trimmed();
        Sincronizador* sync = &sincronizador();
        return m_nucleo.enTrabajador([sync, limpio, caja, d, huella] {
            QString intentada = d.conEsquema;
            VinculoPedido pedido;
            conFrase(
                [&] {
                    try {
                        pedido = sync->pedirVinculo(limpio, caja, d.base, huella);
                    } catch (const ErrorRed& e) {
                        // A certificate to hold to is never given up for plain http.
                        if (huella || !d.plana || e.motivo() != ErrorRed::Motivo::sinTls ||
                            !sync->respondeHttpPlano(*d.plana)) {
                            throw;
                        }
                        // As typed, over http (only an address typed without a scheme has a plain one).
                        intentada = QStringLiteral("http://") + d.conEsquema.mid(QStringLiteral("https://").size());
                        pedido = sync->pedirVinculo(limpio, caja, *d.plana);
                    }
                },
                [&](std::exception_ptr e) { return textoFalloVinculo(e, intentada); });
            return pedido;
        });
    });
    return continuar(vinculo, this, [this](VinculoPedido pedido) -> QFuture<void> {
        if (pedido.cambiaDeTienda) {
            // Nothing is stored until the person accepts what the change does.
            m_porConfirmar = std::move(pedido);
            emit sincronizacionCambio();
            return listo();
        }
        return aplicarVinculo(std::move(pedido));
    });
}

QFuture<void> Enlace::confirmarVinculo() {
    if (!m_porConfirmar) {
        return listo();
    }
    VinculoPedido pedido = std::move(*m_porConfirmar);
    m_porConfirmar.reset();
    return aplicarVinculo(std::move(pedido));
}

void Enlace::descartarVinculo() {
    if (m_porConfirmar) {
        m_porConfirmar.reset();
        emit sincronizacionCambio();
    }
}

QFuture<void> Enlace::aplicarVinculo(VinculoPedido pedido) {
    Sincronizador* sync = &sincronizador();
    const QString intentada = pedido.direccion.texto;
    auto vinculo = m_nucleo.enTrabajador([sync, pedido = std::move(pedido), intentada] {
        conFrase([&] { sync->aplicarVinculo(pedido); },
                 [&](std::exception_ptr e) { return textoFalloVinculo(e, intentada); });
    });
    auto leido = continuar(vinculo, this, [this] { return leerEstadoServidor(); });
    return continuar(leido, this, [this] {
        iniciarSincronizacion();
        emit sincronizacionCambio();
        // The first pass uploads this till's outbox and downloads the store; its failure stays in
        // errorSincronizacion.
        return pasadaPropia();
    });
}

QFuture<void> Enlace::unirseAServidor(const QString& codigo, const QString& direccion, const QString& nombreNegocio,
                                      const QString& nombreDispositivo) {
    const QString negocio = nombreNegocio.trimmed();
    if (negocio.isEmpty()) {
        return fallido<void>(ErrorArgumento(QStringLiteral("Escribe el nombre del negocio")));
    }
    // A link left by an earlier try whose first pass failed stands (its code is spent): only the pass is repeated.
    auto enlace = m_servidorUrl ? pasadaPropia() : conectarServidor(codigo, direccion, nombreDispositivo);
    auto guardado = continuar(enlace, this, [this, negocio, nombreDispositivo] {
        return m_nucleo.conDatos([negocio, nombreDispositivo](Servicios& s, db::BaseDatos& datos) {
            datos.transaccion([&] {
                datos.guardarConfig(kClaveNombreNegocio, negocio);
                guardarNombreDispositivoAlUnirse(datos, nombreDispositivo);
                datos.guardarConfig(kClaveCatalogoPrecargado, QStringLiteral("no"));
            });
            return s.usuarios.hayUsuarios();
        });
    });
    return continuar(guardado, this, [this](bool conUsuarios) {
        // Once the store's users are here the join is done, even if a later page of the download failed: the
        // periodic passes bring the rest. Without them the failure is the answer, and the link stays.
        if (!conUsuarios && m_errorSincronizacion) {
            throw ErrorArgumento(*m_errorSincronizacion);
        }
    });
}

QFuture<void> Enlace::pasarALaNube(const QString& codigo) {
    if (auto falta = faltaConfigurar(m_sesion.sesion())) {
        return fallido<void>(*falta);
    }
    const QString tecleado = codigo.trimmed().toUpper();
    QFuture<QString> elegido = tecleado.isEmpty() && m_tieneCuenta
                                   ? conCuenta([](ServicioCuenta& c) { return c.codigoNube(); })
                                   : listo(tecleado);
    return continuar(elegido, this, [this](const QString& codigoNube) -> QFuture<void> {
        if (!codigoDeVinculoValido(codigoNube)) {
            throw ErrorArgumento(QStringLiteral("Escribe el código que te dimos"));
        }
        if (enLaNube()) {
            throw ErrorArgumento(QStringLiteral("Este negocio ya está en la nube"));
        }
        if (!m_servidorUrl) {
            const QString nombre = m_sesion.ajustes().preferencias.nombreDispositivo.trimmed();
            return conectarServidor(codigoNube, m_nucleo.opciones.sincronizador.urlNube,
                                    nombre.isEmpty() ? QStringLiteral("Caja") : nombre);
        }
        // The store server first gets this till's last changes; a failed pass is only recorded.
        auto previa = pasadaPropia();
        auto mudanza = continuar(previa, this, [this, codigoNube] {
            // Whoever is logged in now asks it: the pass may have let another user take the till meanwhile.
            if (auto falta = faltaConfigurar(m_sesion.sesion())) {
                std::rethrow_exception(*falta);
            }
            Sincronizador* sync = &sincronizador();
            const Sesion sesion = *m_sesion.sesion();
            return m_nucleo.enTrabajador([sync, codigoNube, sesion] {
                conFrase([&] { sync->pasarTiendaALaNube(codigoNube, sesion); }, textoFalloMudanza);
            });
        });
        auto leido = continuar(mudanza, this, [this] { return leerEstadoServidor(); });
        return continuar(leido, this, [this] {
            emit sincronizacionCambio();
            return pasadaPropia();
        });
    });
}

QFuture<void> Enlace::reenviarApartadas() {
    if (auto falta = faltaConfigurar(m_sesion.sesion())) {
        return fallido<void>(*falta);
    }
    Sincronizador* sync = &sincronizador();
    auto repuestas = m_nucleo.enTrabajador([sync] { sync->reenviarApartadas(); });
    auto leido = continuar(repuestas, this, [this] { return leerEstadoServidor(); });
    return continuar(leido, this, [this] {
        emit sincronizacionCambio();
        return pasadaPropia();
    });
}

// ---- Cloud account ----

template <class F> auto Enlace::conCuenta(F f) -> QFuture<std::invoke_result_t<F, ServicioCuenta&>> {
    using R = std::invoke_result_t<F, ServicioCuenta&>;
    ServicioCuenta* servicio = &cuenta();
    auto llamada = m_nucleo.enTrabajador([servicio, f = std::move(f)]() mutable { return f(*servicio); });
    auto promesa = nuevaPromesa<R>();
    auto alFallar = [this, promesa](std::exception_ptr fallo) {
        try {
            std::rethrow_exception(fallo);
        } catch (const ErrorCuenta& e) {
            auto frase = std::make_exception_ptr(ErrorArgumento(e.mensaje()));
            if (!e.requiereSesion()) {
                rechazar(*promesa, frase);
                return;
            }
            // The service forgot this till's sign-in: the screens show the signed-out state at once.
            auto fin = [this, promesa, frase] {
                emit cuentaCambio();
                rechazar(*promesa, frase);
            };
            entregar(leerCuenta(), this, fin, [fin](std::exception_ptr) { fin(); });
        } catch (...) {
            rechazar(*promesa, fallo);
        }
    };
    if constexpr (std::is_void_v<R>) {
        entregar(
            llamada, this, [promesa] { cumplir(*promesa); }, alFallar);
    } else {
        entregar(
            llamada, this, [promesa](R valor) { cumplir(*promesa, std::move(valor)); }, alFallar);
    }
    return promesa->future();
}

namespace {

// The length of a text in characters (a letter outside the basic plane counts once).
qsizetype caracteres(const QString& texto) {
    return texto.toUcs4().size();
}

} // namespace

QFuture<void> Enlace::registrarCuenta(const QString& email, const QString& nombre, const QString& password) {
    if (nombre.trimmed().isEmpty()) {
        return fallido<void>(ErrorArgumento(QStringLiteral("Escribe tu nombre o el de tu negocio")));
    }
    if (!email.contains(QLatin1Char('@'))) {
        return fallido<void>(ErrorArgumento(QStringLiteral("Escribe un correo válido")));
    }
    if (caracteres(password) < 8) {
        return fallido<void>(ErrorArgumento(QStringLiteral("La contraseña debe tener al menos 8 caracteres")));
    }
    return cuentaYAviso(conCuenta([=](ServicioCuenta& c) { c.registrar(email, nombre, password); }));
}

QFuture<void> Enlace::entrarCuenta(const QString& email, const QString& password) {
    return cuentaYAviso(conCuenta([=](ServicioCuenta& c) { c.entrar(email, password); }));
}

QFuture<void> Enlace::olvideContrasena(const QString& email) {
    return conCuenta([email](ServicioCuenta& c) { c.olvide(email); });
}

QFuture<void> Enlace::reenviarVerificacion() {
    return conCuenta([](ServicioCuenta& c) { c.reenviarVerificacion(); });
}

QFuture<CuentaCliente> Enlace::perfilCuenta() {
    return conCuenta([](ServicioCuenta& c) { return c.perfil(); });
}

QFuture<void> Enlace::salirDeCuenta() {
    ServicioCuenta* servicio = &cuenta();
    // The service forgets the sign-in whatever the cloud answers, or when it does not answer.
    return cuentaYAviso(m_nucleo.enTrabajador([servicio] { servicio->salir(); }));
}

QFuture<void> Enlace::borrarCuenta(const QString& password) {
    return cuentaYAviso(conCuenta([password](ServicioCuenta& c) { c.borrar(password); }));
}

QFuture<void> Enlace::cuentaYAviso(QFuture<void> llamada) {
    auto leida = continuar(llamada, this, [this] { return leerCuenta(); });
    return continuar(leida, this, [this] { emit cuentaCambio(); });
}

} // namespace pos::app
