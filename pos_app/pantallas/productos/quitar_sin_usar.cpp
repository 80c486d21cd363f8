/*
 * Works in two asynchronous steps with a question between them: the unused products are looked up
 * first, and the removal starts only after a yes. The lookup is delivered to the screen, but the
 * removal to the state, so its outcome does not depend on the screen still being there. An empty
 * lookup ends with a message and no question, and a failure in either step shows its reason.
 */
#include "pantallas/productos/quitar_sin_usar.h"

#include "estado/estado.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QPointer>

namespace pos::app {

void quitarSinUsar(QWidget* pantalla, EstadoApp& estado) {
    // Both pointers turn null if their widget is destroyed while a step is running; avisar then
    // drops its message.
    QPointer<BarraMensajes> barra(BarraMensajes::de(pantalla));
    QPointer<QWidget> vista(pantalla);
    const auto avisar = [barra](const QString& texto, std::chrono::milliseconds duracion = kDuracionMensaje) {
        if (barra) {
            barra->mostrar(texto, duracion);
        }
    };
    const auto quitar = [&estado, barra, avisar] {
        avisar(QStringLiteral("Quitando productos sin usar…"), kDuracionLarga);
        entregar(
            estado.quitarProductosSinUsar(), &estado,
            [barra, avisar](int borrados) {
                // The progress message was given the long duration, so it is taken down before the
                // result goes up.
                if (barra) {
                    barra->ocultar();
                }
                avisar(QStringLiteral("Se quitaron %1 productos sin usar.").arg(borrados));
            },
            [barra, avisar](std::exception_ptr error) {
                if (barra) {
                    barra->ocultar();
                }
                avisar(mensajeError(error));
            });
    };
    entregar(
        estado.productosSinUsarEnEsteEquipo(), pantalla,
        [vista, &estado, avisar, quitar](QStringList ids) {
            if (ids.isEmpty()) {
                avisar(QStringLiteral("No hay productos sin usar."));
                return;
            }
            const QString texto =
                QStringLiteral("Son productos sin precio que nunca se han vendido ni comprado y no tienen existencia") +
                (estado.servidorUrl() ? QStringLiteral(", en ninguna de tus cajas") : QString()) +
                QStringLiteral(". Lo que ya usas no se toca.\n\nSi después buscas o escaneas uno, aparece del catálogo "
                               "y lo das de alta con su precio.");
            // The ids serve only for this count. The removal receives no list, and the number
            // announced at the end is the one it answers, which may differ from the one asked
            // about.
            Confirmacion::preguntarDestructiva(vista, QStringLiteral("Quitar %1 productos sin usar").arg(ids.size()),
                                               texto, QStringLiteral("Quitar"), [quitar](bool si) {
                                                   if (si) {
                                                       quitar();
                                                   }
                                               });
        },
        [avisar](std::exception_ptr error) { avisar(mensajeError(error)); });
}

} // namespace pos::app
