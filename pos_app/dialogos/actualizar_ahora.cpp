/*
 * Asks whether to install the newer version and, on yes, runs the download under a progress
 * dialog. Everything after the question happens in callbacks, so widgets are held through QPointer
 * and checked before use, while the application state is held by reference and must outlive them.
 * Progress goes to the dialog; a failure closes it and then becomes a message.
 */
#include "dialogos/actualizar_ahora.h"

#include "actualizaciones/actualizaciones.h"
#include "dialogos/descarga_actualizacion.h"
#include "estado/estado.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QPointer>
#include <QWidget>

namespace pos::app {

QString textoActualizar(const VersionPublicada& version) {
    QString texto = QStringLiteral("Se descarga");
    // The size is left out when there is no installer or its size is zero, and the sentence still
    // reads well: "Se descarga, se instala sola…".
    if (version.instalador && version.instalador->bytes > 0) {
        texto += QStringLiteral(" (") + version.instalador->tamano() + QLatin1Char(')');
    }
    return texto + QStringLiteral(", se instala sola y Quorvel POS se vuelve a abrir. Tus productos, ventas y "
                                  "configuración se conservan. Windows puede pedir permiso para instalar.\n\n"
                                  "Hazlo cuando no estés cobrando.");
}

void actualizarAhora(QWidget* desde, EstadoApp& estado) {
    const auto& version = estado.versionNueva();
    if (!version || !desde) {
        return;
    }
    QPointer<QWidget> pantalla(desde);
    // The title and the text are built now, from the version seen here; the answer's callback
    // keeps no reference to it.
    Confirmacion::preguntarCon(desde, Icono::respaldo, QStringLiteral("Actualizar a la versión ") + version->version,
                               textoActualizar(*version), QStringLiteral("Ahora no"), QStringLiteral("Actualizar"),
                               [pantalla, &estado](bool si) {
                                   // The screen can be closed or hidden while the question is
                                   // open, and a yes given then starts nothing.
                                   if (!si || !pantalla || !pantalla->isVisible()) {
                                       return;
                                   }
                                   // Over the whole window, so that it stays whatever the screen does meanwhile.
                                   QPointer<QWidget> ventana(pantalla->window());
                                   // Opened before the installation is started, so the dialog is
                                   // there for the first progress report. Progress that arrives
                                   // after it is gone is dropped.
                                   QPointer<DescargaActualizacion> dialogo(new DescargaActualizacion(ventana));
                                   dialogo->open();
                                   entregar(
                                       estado.instalarActualizacion([dialogo](double parte) {
                                           if (dialogo) {
                                               dialogo->mostrar(parte);
                                           }
                                       }),
                                       ventana.data(), [] {}, // installed: the program is ending
                                       [dialogo, pantalla, ventana](std::exception_ptr fallo) {
                                           // The progress dialog ends first, so the message does
                                           // not appear underneath it.
                                           if (dialogo) {
                                               dialogo->terminar();
                                           }
                                           // On the screen's window while it still shows, else on the window the dialog
                                           // covered.
                                           const QWidget* donde =
                                               pantalla && pantalla->isVisible() ? pantalla.data() : ventana.data();
                                           // With both the screen and its window gone there is
                                           // nowhere to show the failure, and it is dropped.
                                           if (donde) {
                                               mostrarMensaje(donde, mensajeError(fallo));
                                           }
                                       });
                               });
}

} // namespace pos::app
