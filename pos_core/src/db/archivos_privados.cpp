/*
 * Applies owner-only permissions through POSIX calls, at creation where possible and otherwise by
 * removing bits from what exists; failures to change a file's mode are not reported.
 */
#include "db/archivos_privados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pos::db {

void prepararArchivoPrivado(const QString& ruta) {
#ifndef _WIN32
    const QByteArray nombre = QFile::encodeName(ruta);
    // O_EXCL makes the open fail on an existing file, which then goes to restringirArchivo with
    // its contents untouched.
    const int fd = ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    restringirArchivo(ruta);
#else
    Q_UNUSED(ruta);
#endif
}

void restringirArchivo(const QString& ruta) {
#ifndef _WIN32
    const QByteArray nombre = QFile::encodeName(ruta);
    struct stat info {};
    // Only regular files with group or other bits change, and the owner's bits stay: 0644 becomes
    // 0600, 0400 is left alone.
    if (::stat(nombre.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        ::chmod(nombre.constData(), info.st_mode & 0700);
    }
#else
    Q_UNUSED(ruta);
#endif
}

void restringirBaseDeDatos(const QString& ruta) {
    restringirArchivo(ruta);
    for (const char* sufijo : {"-wal", "-shm", "-journal"}) {
        restringirArchivo(ruta + QLatin1String(sufijo));
    }
}

bool crearCarpetaPrivada(const QString& ruta) {
    const QString absoluta = QFileInfo(ruta).absoluteFilePath();
    if (QFileInfo(absoluta).isDir()) {
        return true;
    }
    if (!QDir().mkpath(QFileInfo(absoluta).absolutePath())) {
        return false;
    }
#ifndef _WIN32
    // If this fails, mkpath below still succeeds when the folder has appeared meanwhile.
    if (::mkdir(QFile::encodeName(absoluta).constData(), 0700) == 0) {
        return true;
    }
#endif
    return QDir().mkpath(absoluta);
}

} // namespace pos::db
