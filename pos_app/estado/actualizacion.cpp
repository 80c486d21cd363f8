// Installing a newer version: the download, its checks and the start of the installer all go through the update
// routines of the core, so that nothing unsigned or damaged is ever saved or started.
#include "estado/respaldos.h"

#include "actualizaciones/actualizaciones.h"
#include "dominio/errores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <memory>

namespace pos::app {

namespace {

const QString kSinVersionNueva = QStringLiteral("No hay versión nueva");
const QString kInstaladorDeWindows =
    QStringLiteral("El instalador de la versión nueva es un programa de Windows: en este equipo no se puede abrir. La "
                   "caja sigue funcionando con esta versión.");
const QString kInstaladorNoAbrio =
    QStringLiteral("No se pudo abrir el instalador de la versión nueva. Inténtalo de nuevo.");

// The download's progress on its way to the user-interface thread: the worker keeps only the latest part, and a
// burst of chunks that arrives while one delivery waits shares it.
struct AvanceDescarga {
    std::atomic<double> parte{0.0};
    std::atomic<bool> pendiente{false};
};

} // namespace

QFuture<void> RespaldosActualizaciones::instalarActualizacion(std::function<void(double)> progreso,
                                                              Plataforma& plataforma) {
    if (!m_versionNueva) {
        return fallido<void>(ErrorEstado(kSinVersionNueva));
    }
    auto avance = std::make_shared<AvanceDescarga>();
    // Runs on the worker, after every chunk; the room outlives the workers (apagar waits for them).
    auto avisar = [this, avance, progreso = std::move(progreso)](double parte) {
        avance->parte.store(parte);
        if (avance->pendiente.exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [avance, progreso] {
                avance->pendiente.store(false);
                if (progreso) {
                    try {
                        progreso(avance->parte.load());
                    } catch (...) {
                        // A screen that fails to show the progress does not stop the download.
                    }
                }
            },
            Qt::QueuedConnection);
    };
    auto guardado = m_nucleo.enTrabajador([version = *m_versionNueva, opciones = m_nucleo.opciones.actualizacion,
                                           avisar = std::move(avisar)]() -> QString {
        // Both refuse what is unsigned, damaged or wrongly named: nothing reaches the disk before they agree.
        const QByteArray bytes = descargarInstalador(version, avisar, opciones);
        return guardarInstalador(bytes, version.version, opciones.carpetaInstalador);
    });
    return continuar(guardado, this, [this, &plataforma](const QString& ruta) {
        const InicioPrograma inicio = plataforma.iniciarPrograma(ruta, kArgumentosInstalador);
        if (inicio != InicioPrograma::iniciado) {
            // An installer that cannot run is not kept: its file and its own folder go, on a worker.
            m_nucleo.enTrabajador([ruta] {
                QFile::remove(ruta);
                QDir().rmdir(QFileInfo(ruta).absolutePath());
            });
            throw ErrorEstado(inicio == InicioPrograma::noDisponible ? kInstaladorDeWindows : kInstaladorNoAbrio);
        }
    });
}

} // namespace pos::app
