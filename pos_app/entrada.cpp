// The application library's one exported function: the runner calls it once with its window and platform table.

#include "main.h"
#include "widgets/plataforma.h"

#include "quorvel_app.h"

#include <QStandardPaths>

extern "C" QUORVEL_APP_EXPORTA int quorvel_app_principal(const QuorvelArranque* arranque) {
    if (!arranque || arranque->abi != QUORVEL_APP_ABI || !arranque->ventana || !arranque->ponerContenido ||
        !arranque->plataforma) {
        return 1;
    }
    // The command-line arguments are not used.
    pos::app::ArranqueApp a;
    a.ventana = static_cast<QWidget*>(arranque->ventana);
    a.ponerContenido = [ponerContenido = arranque->ponerContenido, ventana = arranque->ventana](QWidget* contenido) {
        ponerContenido(ventana, contenido);
    };
    a.plataforma = pos::app::plataformaDelRunner(*arranque->plataforma);
    // The folders the runner's organisation and application names give (on Windows, from its version resource).
    a.carpetaDatos = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    a.carpetaDocumentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Built once for the run and never released: the state lives until the process ends.
    static pos::app::Corrida* corrida = nullptr;
    if (corrida) {
        return 1;
    }
    corrida = pos::app::iniciarAplicacion(std::move(a)).release();
    return corrida ? 0 : 1;
}
