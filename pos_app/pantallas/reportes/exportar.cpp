/*
 * Saves a report's text as a dated CSV file in the reports folder and tells the user how it went.
 * guardarCsv does the disk work in a worker and throws on failure; exportarCsv turns either
 * outcome into a message on the screen. The returned future ends normally in both cases, so it
 * tells when the export is over, not whether it succeeded.
 */
#include "pantallas/reportes/exportar.h"

#include "dominio/fechas.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "servicios/archivos.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>

namespace pos::app {

namespace {

// Writes the file whole or leaves the one there as it was; answers its full path.
QString guardarCsv(const QString& carpeta, const QString& archivo, const QByteArray& bytes) {
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(carpeta)) {
        throw errorArchivo(QStringLiteral("No se pudo crear la carpeta ") + QDir::toNativeSeparators(carpeta),
                           motivoCarpeta(carpeta));
    }
    const QString ruta = QDir(carpeta).absoluteFilePath(archivo);
    QSaveFile salida(ruta);
    // The error is built when the lambda is called, so the reason is read from the file after the
    // step that failed.
    const auto fallo = [&] {
        return errorArchivo(QStringLiteral("No se pudo escribir ") + QDir::toNativeSeparators(ruta),
                            motivoArchivo(salida));
    };
    if (!salida.open(QIODevice::WriteOnly)) {
        throw fallo();
    }
    // QSaveFile writes to a temporary file and commit() puts it in place of the target. On a short
    // write commit() is not reached, and the temporary file is discarded with the object.
    if (salida.write(bytes) != bytes.size() || !salida.commit()) {
        throw fallo();
    }
    return QDir::toNativeSeparators(ruta);
}

} // namespace

QFuture<void> exportarCsv(QWidget* desde, EstadoApp& estado, const QString& nombre, const QString& texto) {
    const QString carpeta = estado.carpetaReportes();
    // A later export with the same name and date replaces the earlier file.
    const QString archivo = nombre + QLatin1Char('_') + fechaIso(estado.reloj()()) + QStringLiteral(".csv");
    // The worker gets its own copies of the paths and the UTF-8 bytes, and touches no widget.
    auto escritura =
        estado.enTrabajador([carpeta, archivo, bytes = texto.toUtf8()] { return guardarCsv(carpeta, archivo, bytes); });
    auto promesa = nuevaPromesa<void>();
    QPointer<QWidget> pantalla(desde);
    // The state outlives the screen: the future ends even when the screen closed meanwhile.
    entregar(
        escritura, &estado,
        [promesa, pantalla, texto](const QString& ruta) {
            // The pointer turns null when the screen is destroyed; the message is then skipped,
            // but the promise is still fulfilled.
            if (pantalla) {
                // "Copiar" puts the report's text on the clipboard, not the path shown in the
                // message.
                mostrarMensaje(
                    pantalla, QStringLiteral("Guardado en ") + ruta, kDuracionExportar,
                    AccionMensaje{QStringLiteral("Copiar"), [texto] { QGuiApplication::clipboard()->setText(texto); }});
            }
            cumplir(*promesa);
        },
        [promesa, pantalla](std::exception_ptr error) {
            if (pantalla) {
                mostrarMensaje(pantalla, QStringLiteral("No se pudo guardar: ") + mensajeError(error));
            }
            cumplir(*promesa);
        });
    return promesa->future();
}

} // namespace pos::app
