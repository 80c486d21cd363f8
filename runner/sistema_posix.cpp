#include "sistema.h"

#include <QString>

namespace quorvel::runner {

void prepararProceso() {}

void terminarProceso() {}

QStringList argumentos(int argc, char** argv) {
    QStringList lista;
    for (int i = 1; i < argc; ++i) {
        lista << QString::fromLocal8Bit(argv[i]);
    }
    return lista;
}

void aplicarTemaTitulo(QWidget*) {}

bool esCambioDeTema(const QByteArray&, void*) {
    return false;
}

int iniciarPrograma(const QString&, const QStringList&) {
    // The only program the application starts is its Windows installer: nothing here can run it.
    return -1;
}

} // namespace quorvel::runner
