#include "widgets/entregar.h"

#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QApplication>
#include <QWidget>

namespace pos::app::detalle {

void falloEscapado(const QPointer<QObject>& receptor, std::exception_ptr fallo) noexcept {
    try {
        const QString texto = mensajeError(fallo);
        const QWidget* donde = qobject_cast<const QWidget*>(receptor.data());
        if (!donde || !BarraMensajes::de(donde)) {
            donde = QApplication::activeWindow();
        }
        if (!donde || !mostrarMensaje(donde, texto)) {
            // No window to tell: the top-level window that has a message bar.
            for (QWidget* ventana : QApplication::topLevelWidgets()) {
                if (ventana->isVisible() && mostrarMensaje(ventana, texto)) {
                    break;
                }
            }
        }
    } catch (...) {
        // Telling the failure failed too: there is nothing left to do but go on.
    }
}

} // namespace pos::app::detalle
