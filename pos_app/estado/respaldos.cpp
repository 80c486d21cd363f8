#include "estado/respaldos.h"

#include "widgets/formato.h"

#include <QDir>

#include <cstdio>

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

} // namespace

RespaldosActualizaciones::RespaldosActualizaciones(NucleoEstado& nucleo, const SesionTurno& sesion)
    : m_nucleo(nucleo), m_sesion(sesion) {
    // The folio file's thread tells of a write that failed or came through again; the owner reads it here.
    m_nucleo.marcas->alCambiar([this] {
        QMetaObject::invokeMethod(
            this, [this] { emit respaldoCambio(); }, Qt::QueuedConnection);
    });
    if (const auto apartado = m_nucleo.marcas->archivoApartado()) {
        // The till keeps no log file: the owner reads it in the backup settings, and whoever watches the program's
        // output sees it there too.
        std::fprintf(stderr, "%s\n", apartado->toLocal8Bit().constData());
    }
}

RespaldosActualizaciones::~RespaldosActualizaciones() {
    m_nucleo.marcas->alCambiar({});
}

std::optional<QString> RespaldosActualizaciones::avisoFolios() const {
    QStringList avisos;
    if (const auto error = m_nucleo.marcas->errorEscritura()) {
        avisos << *error +
                      QStringLiteral(" La caja lo vuelve a intentar, y no restaura un respaldo hasta lograrlo: sin ese "
                                     "número volvería a dar folios que ya dio.");
    }
    if (const auto apartado = m_nucleo.marcas->archivoApartado()) {
        avisos << *apartado;
    }
    return avisos.isEmpty() ? std::nullopt : std::optional<QString>(avisos.join(QLatin1Char(' ')));
}

QFuture<std::optional<QString>> RespaldosActualizaciones::respaldar(bool forzar) {
    struct Respaldo {
        std::optional<QString> archivo;
        std::optional<QString> error;
    };
    const QString documentos = m_nucleo.opciones.carpetaDocumentos;
    // The copy runs on the database thread, between two jobs: no write can slip into it.
    auto copia = m_nucleo.conDatos([forzar, documentos](Servicios& s, db::BaseDatos& datos) {
        Respaldo r;
        try {
            if (forzar || s.respaldos.pendiente()) {
                r.archivo = s.respaldos.respaldar(carpetaDeRespaldos(datos, documentos));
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
        emit respaldoCambio();
        return r.archivo;
    });
}

QFuture<QString> RespaldosActualizaciones::carpetaRespaldos() {
    const QString documentos = m_nucleo.opciones.carpetaDocumentos;
    return m_nucleo.conDatos(
        [documentos](Servicios&, db::BaseDatos& datos) { return carpetaDeRespaldos(datos, documentos); });
}

QString RespaldosActualizaciones::carpetaReportes() const {
    return QDir(m_nucleo.opciones.carpetaDocumentos).filePath(QStringLiteral("Reportes POS"));
}

QFuture<std::optional<Instante>> RespaldosActualizaciones::ultimoRespaldo() {
    return m_nucleo.bd([](Servicios& s) { return s.respaldos.ultimo(); });
}

QFuture<qint64> RespaldosActualizaciones::verificarRespaldo(const QString& archivo) {
    return m_nucleo.enTrabajador([archivo] { return ServicioRespaldos::verificar(archivo); });
}

QFuture<void> RespaldosActualizaciones::restaurar(const QString& archivo) {
    if (!m_sesion.sesion()) {
        return fallido<void>(ErrorEstado(kIniciaSesion));
    }
    // One job of the database thread: nothing runs between letting the file go and taking it back. A check of the
    // file still reading it on its own connection ends first: an open file cannot be replaced on Windows. Closing
    // the database ends the connection of its own that copies the log while an import or a download lasts.
    return m_nucleo.conDatos([nucleo = &m_nucleo, sesion = *m_sesion.sesion(), archivo,
                              viva = m_nucleo.archivoBaseDatos,
                              revision = m_revisionAparte](Servicios&, db::BaseDatos& datos) {
        QFuture<std::optional<QStringList>>(revision).waitForFinished();
        bool cerrada = false;
        try {
            ServicioRespaldos::restaurar(sesion, archivo, viva, [&] {
                // The restored file is older: the folios given since must be on the disk before it replaces this one.
                nucleo->marcas->asegurar(datos);
                datos.cerrar();
                cerrada = true;
            });
        } catch (...) {
            if (cerrada) {
                datos.reabrir();
            }
            throw;
        }
    });
}

QFuture<bool> RespaldosActualizaciones::revisarActualizacion() {
    const OpcionesActualizacion opciones = m_nucleo.opciones.actualizacion;
    auto busqueda = m_nucleo.enTrabajador([opciones] { return buscarActualizacion(opciones); });
    return continuar(busqueda, this, [this](std::optional<VersionPublicada> version) {
        m_versionNueva = version;
        emit actualizacionCambio();
        return m_versionNueva.has_value();
    });
}

void RespaldosActualizaciones::posponerActualizacion() {
    m_actualizacionPospuesta = true;
    emit actualizacionCambio();
}

QFuture<void> RespaldosActualizaciones::elegirCarpetaRespaldos(const QString& carpeta) {
    if (!m_sesion.sesion()) {
        return fallido<void>(ErrorEstado(kIniciaSesion));
    }
    auto guardada = m_nucleo.conDatos([carpeta, sesion = *m_sesion.sesion()](Servicios&, db::BaseDatos& datos) {
        sesion.exigir(Permiso::configurar);
        datos.guardarConfig(kClaveCarpetaRespaldos, carpeta);
    });
    return continuar(guardada, this, [this] { emit respaldoCambio(); });
}

void RespaldosActualizaciones::revisarBase() {
    // It reads every page of the file: on a connection of its own on a worker, so that a PIN or a sale in the first
    // seconds does not wait for it. A file without the write-ahead log, or one that connection cannot open or read,
    // is checked on the database thread.
    m_revisionAparte = m_nucleo.enTrabajador([archivo = m_nucleo.archivoBaseDatos]() -> std::optional<QStringList> {
        try {
            return ServicioRespaldos::danosAparte(archivo);
        } catch (...) {
            // Its own connection failed: the check runs on the database thread instead.
            return std::nullopt;
        }
    });
    auto revision = continuar(m_revisionAparte, this, [this](std::optional<QStringList> danos) {
        if (danos) {
            return listo(!danos->isEmpty());
        }
        return m_nucleo.bd([](Servicios& s) { return !s.respaldos.danos().isEmpty(); });
    });
    entregar(
        revision, this,
        [this](bool danada) {
            if (danada != m_baseDanada) {
                m_baseDanada = danada;
                emit respaldoCambio();
            }
        },
        [](std::exception_ptr) {
            // A check that cannot run says nothing; the next start tries again.
        });
}

} // namespace pos::app
