#include "cargador_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace quorvel::runner {

QString carpetaDatos() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data"));
}

QString archivoApp(const QString& carpeta) {
#ifdef _WIN32
    return QDir(carpeta).absoluteFilePath(QStringLiteral("app.dll"));
#else
    return QDir(carpeta).absoluteFilePath(QStringLiteral("libapp.so"));
#endif
}

QuorvelEntrada cargarApp(const QString& archivo, QString* error) {
    const QFileInfo info(archivo);
    // An absolute path to an existing file: the loader must not look for "app" anywhere else.
    if (!info.isAbsolute() || !info.isFile()) {
        *error = QStringLiteral("No está la aplicación: ") + archivo;
        return nullptr;
    }
    // Never unloaded: the application's objects live until the process ends.
    static QLibrary biblioteca;
    biblioteca.setFileName(info.absoluteFilePath());
    biblioteca.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!biblioteca.load()) {
        *error = biblioteca.errorString();
        return nullptr;
    }
    auto entrada = reinterpret_cast<QuorvelEntrada>(biblioteca.resolve(QUORVEL_APP_ENTRADA));
    if (!entrada) {
        *error = biblioteca.errorString();
    }
    return entrada;
}

} // namespace quorvel::runner
