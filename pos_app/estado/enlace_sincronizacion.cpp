#include "estado/enlace.h"

#include "estado/estado_servidor.h"
#include "servicios/bandeja.h"
#include "servicios/dispositivo.h"
#include "servicios/existencias_distintas.h"
#include "sync/json.h"
#include "widgets/formato.h"

// The link's periodic sync: the timer, the passes and what is read after each.

namespace pos::app {

namespace {

// The passes' history (UTC ISO-8601 times, the user's sentence of the last failure and the certificate it met).
const QString kClaveUltimoExito = QStringLiteral("sincronizacion_ultimo_exito");
const QString kClaveUltimoFallo = QStringLiteral("sincronizacion_ultimo_fallo");
const QString kClaveUltimoFalloEn = QStringLiteral("sincronizacion_ultimo_fallo_en");
const QString kClaveUltimoFalloHuella = QStringLiteral("sincronizacion_ultimo_fallo_huella");

// A failed pass: the user's sentence, and the fingerprint of the certificate it met when another one than the pinned
// one answered.
struct FalloPasada {
    QString texto;
    std::optional<QString> huella;
};

std::optional<QDateTime> leerHora(db::BaseDatos& datos, const QString& clave) {
    if (const auto texto = datos.leerConfig(clave)) {
        if (const auto instante = leerFechaHoraIso(*texto)) {
            return fechaHoraLocal(*instante);
        }
    }
    return std::nullopt;
}

// The user's sentence for a failed sync pass.
QString textoFalloSincronizacion(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorLimiteDeProxy& e) {
        return e.mensaje(); // names the device in the middle and its limit: only raising it there helps
    } catch (const ErrorSincronizacion& e) {
        switch (e.estado()) {
        case 401:
            return textoNoReconoce();
        case 409:
            // A move the till did not follow: announced over plain http, or to an address it may not go to.
            if (const json::Json c = json::leer(e.cuerpo().toStdString()); c.is_object() && c.contains("mudanza")) {
                return QStringLiteral("El servidor dice que la tienda se mudó y esta caja no la siguió: vuelve a "
                                      "conectarla con un código de su nueva dirección");
            }
            break;
        case 400:
        case 413: {
            // The upload refused whole: the server's doing, so nothing was set aside.
            QString texto = QStringLiteral("El servidor rechazó lo que esta caja le mandó (%1); no se apartó nada y "
                                           "se reintenta solo")
                                .arg(e.estado());
            if (auto mensaje = e.mensajeDelServidor()) {
                texto += QStringLiteral(". El servidor dijo: ") + citaDelServidor(*mensaje);
            }
            return texto;
        }
        case 402:
        case 403:
        case 503:
            if (auto mensaje = e.mensajeDelServidor()) {
                return *mensaje;
            }
            break;
        default:
            break;
        }
        return QStringLiteral("El servidor respondió con un error (%1)").arg(e.estado());
    } catch (const ErrorRed& e) {
        if (e.motivo() == ErrorRed::Motivo::certificadoDistinto) {
            return e.mensaje(); // another machine answers at the server's address: the owner must see it
        }
        return QStringLiteral("Sin conexión con el servidor; se reintenta solo");
    } catch (const ErrorDatosServidor&) {
        return QStringLiteral("El servidor mandó datos que esta caja no pudo guardar; se reintenta solo. Si sigue "
                              "igual, actualiza la caja y el servidor a la misma versión");
    } catch (const ErrorBajadaSinFin& e) {
        return e.mensaje();
    } catch (const ErrorSubidaSinTomar& e) {
        return e.mensaje();
    } catch (const ErrorFormato&) {
        return QStringLiteral("El servidor mandó una respuesta que esta caja no entiende; se reintenta solo");
    } catch (...) {
        return QStringLiteral("Sin conexión con el servidor; se reintenta solo");
    }
}

} // namespace

// ---- Sync ----

Enlace::Enlace(NucleoEstado& nucleo, const SesionTurno& sesion) : m_nucleo(nucleo), m_sesion(sesion) {}

Sincronizador& Enlace::sincronizador() {
    if (!m_sincronizador) {
        m_sincronizador =
            std::make_unique<Sincronizador>(*m_nucleo.hilo, m_nucleo.secretos, m_nucleo.opciones.sincronizador);
    }
    return *m_sincronizador;
}

ServicioCuenta& Enlace::cuenta() {
    if (!m_cuenta) {
        m_cuenta = std::make_unique<ServicioCuenta>(*m_nucleo.hilo, m_nucleo.secretos, m_nucleo.opciones.cuenta);
    }
    return *m_cuenta;
}

void Enlace::iniciarSincronizacion() {
    if (m_nucleo.apagado) {
        return;
    }
    delete m_temporizador.data();
    m_temporizador = new QTimer(this);
    m_temporizador->setObjectName(QStringLiteral("temporizadorSincronizacion"));
    m_temporizador->setInterval(m_nucleo.opciones.intervaloSincronizacion);
    connect(m_temporizador, &QTimer::timeout, this, [this] { sincronizarAhora(); });
    m_temporizador->start();
}

QFuture<void> Enlace::sincronizarAhora() {
    if (!m_servidorUrl || m_sincronizando) {
        return listo();
    }
    m_sincronizando = true;
    m_pasadaTrabajando = true;
    ajustarConteo();
    emit sincronizacionCambio();
    Sincronizador* sync = &sincronizador();
    // The pass answers the user's sentence for its failure, none when it went well.
    auto pasada = m_nucleo.enTrabajador([sync]() -> std::optional<FalloPasada> {
        try {
            sync->sincronizar();
            return std::nullopt;
        } catch (const ErrorRed& e) {
            return FalloPasada{textoFalloSincronizacion(std::current_exception()), e.huellaVista()};
        } catch (...) {
            return FalloPasada{textoFalloSincronizacion(std::current_exception()), std::nullopt};
        }
    });
    auto releida = continuar(pasada, this, [this](std::optional<FalloPasada> fallo) {
        // From here a sale is counted again as it commits: what the re-read below cannot see yet.
        m_pasadaTrabajando = false;
        ajustarConteo();
        const Instante ahora = m_nucleo.opciones.reloj();
        if (fallo) {
            m_errorSincronizacion = fallo->texto;
            m_huellaError = fallo->huella;
        } else {
            m_ultimaSincronizacion = fechaHoraLocal(ahora);
            m_errorSincronizacion.reset();
            m_huellaError.reset();
        }
        // The outcome is kept for the next run, which knows nothing of this one's passes until it runs its own.
        auto guardada = m_nucleo.conDatos([fallo, ahora](Servicios&, db::BaseDatos& datos) {
            datos.transaccion([&] {
                if (!fallo) {
                    datos.guardarConfig(kClaveUltimoExito, fechaHoraIso(ahora));
                }
                datos.guardarConfig(kClaveUltimoFallo, fallo ? std::optional(fallo->texto) : std::nullopt);
                datos.guardarConfig(kClaveUltimoFalloEn,
                                    fallo ? std::optional<QString>(fechaHoraIso(ahora)) : std::nullopt);
                datos.guardarConfig(kClaveUltimoFalloHuella, fallo ? fallo->huella : std::nullopt);
            });
        });
        // Always: the address again (a server move may have changed it) and the unsent count.
        return continuar(guardada, this, [this] { return leerEstadoServidor(); });
    });
    auto promesa = nuevaPromesa<void>();
    auto fin = [this, promesa] {
        m_sincronizando = false;
        m_pasadaTrabajando = false;
        ajustarConteo();
        emit sincronizacionCambio();
        cumplir(*promesa);
    };
    entregar(releida, this, fin, [fin](std::exception_ptr) { fin(); });
    m_pasada = promesa->future();
    return m_pasada;
}

namespace {

struct EstadoServidor {
    std::optional<QString> servidorUrl;
    std::optional<QString> huella;
    QString serie;
    CuentaBandeja bandeja;
    FilasDeOtrasTiendas otras;
    VentasDeOtrasTiendas deOtras;
    QStringList existenciasDistintas;
    std::optional<RecibidasPorLaVinculada> recibidasSinReconocer;
    HistorialSincronizacion historial;
};

// What waits, counted after a commit: for the linked store (set aside or not) and for the others.
struct Esperas {
    qint64 sinEnviar = 0;
    FilasDeOtrasTiendas otras;
};

} // namespace

QFuture<void> Enlace::leerEstadoServidor() {
    // The failure of this run's last pass, when one ran; else the stored one of the last run decides.
    const bool estaCorrida = m_errorSincronizacion || m_ultimaSincronizacion;
    const std::optional<QString> fallo = m_errorSincronizacion;
    auto lectura = m_nucleo.conDatos([fallo, estaCorrida](Servicios&, db::BaseDatos& datos) {
        EstadoServidor e;
        e.servidorUrl = datos.leerConfig(kClaveServidorUrl);
        e.huella = datos.leerConfig(QStringLiteral("servidor_huella"));
        e.serie = datos.leerConfig(kClaveSerie).value_or(QStringLiteral("A"));
        e.bandeja = contarBandeja(datos);
        e.otras = filasDeOtrasTiendas(datos);
        e.deOtras = pos::ventasDeOtrasTiendas(datos);
        e.existenciasDistintas = productosConExistenciaDistinta(datos);
        e.historial.ultimoExito = leerHora(datos, kClaveUltimoExito);
        e.historial.ultimoFallo = datos.leerConfig(kClaveUltimoFallo);
        e.historial.ultimoFalloEn = leerHora(datos, kClaveUltimoFalloEn);
        e.historial.ultimoFalloHuella = datos.leerConfig(kClaveUltimoFalloHuella);
        // Counted only while the server does not know the till: what it may have lost of them is known at the next
        // link.
        if ((estaCorrida ? fallo : e.historial.ultimoFallo) == textoNoReconoce()) {
            e.recibidasSinReconocer = recibidasPorLaVinculada(datos);
        }
        return e;
    });
    return continuar(lectura, this, [this](EstadoServidor e) {
        m_servidorUrl = e.servidorUrl;
        m_huellaServidor = e.huella;
        m_serie = e.serie;
        m_sinEnviar = e.bandeja.pendientes;
        m_paraLaVinculada = e.otras.paraLaVinculada;
        m_pendientes = m_sinEnviar + m_paraLaVinculada;
        m_apartadas = e.bandeja.apartadas;
        m_reenviosPorRespaldo = e.bandeja.reenviosPorRespaldo;
        m_esperanEnOtras = std::move(e.otras.esperan);
        m_ventasDeOtrasTiendas = e.deOtras;
        m_existenciasDistintas = std::move(e.existenciasDistintas);
        m_recibidasSinReconocer = e.recibidasSinReconocer;
        m_motivoApartadas = e.bandeja.motivoApartadas;
        m_historial = e.historial;
        ajustarConteo();
    });
}

void Enlace::ajustarConteo() {
    m_contarBandeja->store(m_servidorUrl.has_value() && !m_pasadaTrabajando);
}

void Enlace::vigilarBandeja() {
    if (m_vigilandoBandeja || m_nucleo.apagado) {
        return;
    }
    m_vigilandoBandeja = true;
    // A sale, a login, a product saved: every commit that writes the outbox (the catalogue triggers' rows included)
    // counts it again on the database thread, so that the link's status says what waits without waiting for a pass
    // (a sale never starts one). Only while the till is linked (alone, nothing shows the count) and no pass is
    // working (it marks rows sent batch by batch, and its end reads everything again).
    const std::shared_ptr<std::atomic<bool>> contar = m_contarBandeja;
    m_nucleo.vigilar(
        {QStringLiteral("bandeja_salida")}, this,
        [contar](Servicios&, db::BaseDatos& datos) -> std::optional<Esperas> {
            if (!contar->load()) {
                return std::nullopt;
            }
            return Esperas{contarSinEnviar(datos), filasDeOtrasTiendas(datos)};
        },
        [this](std::optional<Esperas> esperas) {
            if (!esperas || !m_contarBandeja->load()) {
                return;
            }
            // The rows set aside change only with a pass, a new link or the owner's resending, which read them again.
            const qint64 sinEnviar = std::max<qint64>(0, esperas->sinEnviar - m_apartadas);
            if (sinEnviar == m_sinEnviar && esperas->otras.paraLaVinculada == m_paraLaVinculada &&
                esperas->otras.esperan == m_esperanEnOtras) {
                return;
            }
            m_sinEnviar = sinEnviar;
            m_paraLaVinculada = esperas->otras.paraLaVinculada;
            m_pendientes = m_sinEnviar + m_paraLaVinculada;
            m_esperanEnOtras = std::move(esperas->otras.esperan);
            if (!m_sincronizando) {
                emit sincronizacionCambio();
            }
        });
}

QFuture<void> Enlace::leerCuenta() {
    ServicioCuenta* c = &cuenta();
    // The token is in the secret store's file: read on a worker, as the e-mail setting is.
    auto lectura = m_nucleo.enTrabajador([c] { return std::make_pair(c->tieneCuenta(), c->correo()); });
    return continuar(lectura, this, [this](std::pair<bool, std::optional<QString>> r) {
        m_tieneCuenta = r.first;
        m_correo = r.second;
    });
}

void Enlace::detener() {
    delete m_temporizador.data();
}

} // namespace pos::app
