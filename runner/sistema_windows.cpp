#include "sistema.h"

#include "windows/win32.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QWidget>

namespace quorvel::runner {

void prepararProceso() {
    win::adjuntarConsola();
    win::iniciarCom();
}

void terminarProceso() {
    win::terminarCom();
}

QStringList argumentos(int, char**) {
    // The toolkit's arguments went through the local code page; the command line is read again as UTF-16.
    QStringList lista;
    for (const auto& a : win::argumentosUtf8()) {
        lista << QString::fromStdString(a);
    }
    return lista;
}

void aplicarTemaTitulo(QWidget* ventana) {
    win::aplicarTema(reinterpret_cast<void*>(ventana->winId()));
}

bool esCambioDeTema(const QByteArray& tipo, void* mensaje) {
    return tipo == "windows_generic_MSG" && win::esCambioDeColores(mensaje);
}

int iniciarPrograma(const QString& programa, const QStringList& argumentos) {
    // Each argument is quoted as its own; the process outlives this one.
    return QProcess::startDetached(QDir::toNativeSeparators(programa), argumentos) ? 1 : 0;
}

} // namespace quorvel::runner
