// quorvel_pos: the program the user starts. It opens the main window, loads the application file from the "data"
// folder beside the executable, hands it the window and the platform services, and runs the event loop until the
// window is closed. It keeps no settings and writes no files.

#include "cargador_app.h"
#include "plataforma_qt.h"
#include "sistema.h"
#include "ventana_principal.h"
#include "version.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

void ponerContenido(void* ventana, void* contenido) {
    static_cast<quorvel::runner::VentanaPrincipal*>(ventana)->ponerContenido(static_cast<QWidget*>(contenido));
}

// Without a graphical session the toolkit would abort with a message of its own: one sentence instead.
bool hayPantalla() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (!hayPantalla()) {
        std::fputs("Quorvel POS necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY) para abrir su ventana; "
                   "las pruebas (make test) corren sin pantalla.\n",
                   stderr);
        return 1;
    }
    quorvel::runner::prepararProceso();
    int codigo = 1;
    {
        QApplication aplicacion(argc, argv);
        // These names give the application its per-user data folder.
        QApplication::setOrganizationName(QStringLiteral(POS_EMPRESA));
        QApplication::setApplicationName(QStringLiteral(POS_PRODUCTO));
        QApplication::setApplicationVersion(QStringLiteral(POS_VERSION));
        // Only the main window ends the program, whatever else is open.
        QApplication::setQuitOnLastWindowClosed(false);

        QString error;
        const QuorvelEntrada entrada =
            quorvel::runner::cargarApp(quorvel::runner::archivoApp(quorvel::runner::carpetaDatos()), &error);
        if (!entrada) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        } else {
            const QStringList argumentos = quorvel::runner::argumentos(argc, argv);
            std::vector<QByteArray> textos;
            std::vector<const char*> punteros;
            for (const QString& a : argumentos) {
                textos.push_back(a.toUtf8());
            }
            for (const QByteArray& t : textos) {
                punteros.push_back(t.constData());
            }

            quorvel::runner::VentanaPrincipal ventana;
            const QuorvelPlataforma plataforma = quorvel::runner::plataformaQt(&ventana);
            const QuorvelArranque arranque{QUORVEL_APP_ABI, &ventana,
                                           &ponerContenido, static_cast<int>(punteros.size()),
                                           punteros.data(), &plataforma};
            if (entrada(&arranque) == 0) {
                codigo = QApplication::exec();
            }
        }
    }
    quorvel::runner::terminarProceso();
    return codigo;
}
