#include "estado.h"

#include "sync/json.h"
#include "widgets/formato.h"

#include <QDir>

// The state's side that reaches beyond the till: syncing with the store server, backups and updates.

namespace pos::app {

namespace {

// The backup folder: the stored one when it is not empty, else "Respaldos POS" in the Documents folder.
QString carpetaDeRespaldos(db::BaseDatos& datos, const QString& documentos) {
    const auto guardada = datos.leerConfig(kClaveCarpetaRespaldos);
    if (guardada && !guardada->isEmpty()) {
        return *guardada;
    }
    return QDir(documentos).filePath(QStringLiteral("Respaldos POS"));
}

// The user's sentence for a failed sync pass.
QString textoFalloSincronizacion(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorSincronizacion& e) {
        switch (e.estado()) {
        case 401:
            return QStringLiteral("El servidor ya no reconoce este equipo: vuelve a conectarlo");
        case 409:
            // A move the till did not follow: announced over plain http, or to an address it may not go to.
            if (const json::Json c = json::leer(e.cuerpo().toStdString()); c.is_object() && c.contains("mudanza")) {
                return QStringLiteral("El servidor dice que la tienda se mudó y esta caja no la siguió: vuelve a "
                                      "conectarla con un código de su nueva dirección");
            }
            break;
        case 402:
        case 403:
        case 503:
            if (auto mensaje = EstadoApp::mensajeDelServidor(e)) {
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
    } catch (...) {
        return QStringLiteral("Sin conexión con el servidor; se reintenta solo");
    }
}

} // namespace

// ---- Sync ----

Sincronizador& EstadoApp::sincronizador() {
    if (!m_sincronizador) {
        m_sincronizador = std::make_unique<Sincronizador>(*m_hilo, m_secretos, m_opciones.sincronizador);
    }
    return *m_sincronizador;
}

ServicioCuenta& EstadoApp::cuenta() {
    if (!m_cuenta) {
        m_cuenta = std::make_unique<ServicioCuenta>(*m_hilo, m_secretos, m_opciones.cuenta);
    }
    return *m_cuenta;
}

void EstadoApp::iniciarSincronizacion() {
    if (m_apagado) {
        return;
    }
    delete m_temporizador.data();
    m_temporizador = new QTimer(this);
    m_temporizador->setObjectName(QStringLiteral("temporizadorSincronizacion"));
    m_temporizador->setInterval(m_opciones.intervaloSincronizacion);
    connect(m_temporizador, &QTimer::timeout, this, [this] { sincronizarAhora(); });
    m_temporizador->start();
}

QFuture<void> EstadoApp::sincronizarAhora() {
    if (!m_servidorUrl || m_sincronizando) {
        return listo();
    }
    m_sincronizando = true;
    notificar();
    Sincronizador* sync = &sincronizador();
    // The pass answers the user's sentence for its failure, none when it went well.
    auto pasada = enTrabajador([sync]() -> std::optional<QString> {
        try {
            sync->sincronizar();
            return std::nullopt;
        } catch (...) {
            return textoFalloSincronizacion(std::current_exception());
        }
    });
    auto releida = continuar(pasada, this, [this](std::optional<QString> fallo) {
        if (fallo) {
            m_errorSincronizacion = fallo;
        } else {
            m_ultimaSincronizacion = fechaHoraLocal(m_opciones.reloj());
            m_errorSincronizacion.reset();
        }
        // Always: the address again (a server move may have changed it) and the unsent count.
        return leerEstadoServidor();
    });
    auto promesa = nuevaPromesa<void>();
    auto fin = [this, promesa] {
        m_sincronizando = false;
        notificar();
        cumplir(*promesa);
    };
    entregar(releida, this, fin, [fin](std::exception_ptr) { fin(); });
    m_pasada = promesa->future();
    return m_pasada;
}

std::optional<QString> EstadoApp::mensajeDelServidor(const ErrorSincronizacion& error) {
    return error.mensajeDelServidor();
}

// ---- Backups and updates ----

QFuture<std::optional<QString>> EstadoApp::respaldar(bool forzar) {
    struct Respaldo {
        std::optional<QString> archivo;
        std::optional<QString> error;
    };
    const QString documentos = m_opciones.carpetaDocumentos;
    // The copy runs on the database thread, between two jobs: no write can slip into it.
    auto copia = bd([forzar, documentos](Servicios& s) {
        Respaldo r;
        try {
            if (forzar || s.respaldos.pendiente()) {
                r.archivo = s.respaldos.respaldar(carpetaDeRespaldos(s.datos, documentos));
            }
        } catch (...) {
            r.error = QStringLiteral("No se pudo respaldar: ") + mensajeError(std::current_exception());
        }
        return r;
    });
    return continuar(copia, this, [this](Respaldo r) {
        if (r.error) {
            m_errorRespaldo = r.error;
        } else if (r.archivo) {
            m_errorRespaldo.reset();
        }
        notificar();
        return r.archivo;
    });
}

QFuture<QString> EstadoApp::carpetaRespaldos() {
    const QString documentos = m_opciones.carpetaDocumentos;
    return bd([documentos](Servicios& s) { return carpetaDeRespaldos(s.datos, documentos); });
}

QString EstadoApp::carpetaReportes() const {
    return QDir(m_opciones.carpetaDocumentos).filePath(QStringLiteral("Reportes POS"));
}

QFuture<std::optional<Instante>> EstadoApp::ultimoRespaldo() {
    return bd([](Servicios& s) { return s.respaldos.ultimo(); });
}

QFuture<qint64> EstadoApp::verificarRespaldo(const QString& archivo) {
    return enTrabajador([archivo] { return ServicioRespaldos::verificar(archivo); });
}

QFuture<void> EstadoApp::restaurar(const QString& archivo) {
    if (!m_sesion) {
        return fallido<void>(ErrorEstado(kIniciaSesion));
    }
    // One job of the database thread: nothing runs between letting the file go and taking it back.
    auto restauracion = bd([sesion = *m_sesion, archivo, viva = m_archivoBaseDatos](Servicios& s) {
        bool cerrada = false;
        try {
            ServicioRespaldos::restaurar(sesion, archivo, viva, [&] {
                s.datos.cerrar();
                cerrada = true;
            });
        } catch (...) {
            if (cerrada) {
                s.datos.reabrir();
            }
            throw;
        }
    });
    // From here the till's file is the restored one: nothing more of this run may touch it.
    return continuar(restauracion, this, [this] { terminarProceso(0); });
}

QFuture<bool> EstadoApp::revisarActualizacion() {
    const OpcionesActualizacion opciones = m_opciones.actualizacion;
    auto busqueda = enTrabajador([opciones] { return buscarActualizacion(opciones); });
    return continuar(busqueda, this, [this](std::optional<VersionPublicada> version) {
        m_versionNueva = version;
        notificar();
        return m_versionNueva.has_value();
    });
}

void EstadoApp::posponerActualizacion() {
    m_actualizacionPospuesta = true;
    notificar();
}

} // namespace pos::app
