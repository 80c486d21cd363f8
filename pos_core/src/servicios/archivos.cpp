/*
 * Turns a failed file or folder operation into a Spanish reason a person can act on, and pushes
 * written data down to the disk. For a file, the reason starts from the reported error; when that
 * is vague, the path is looked at again as it is now, then the free space, and a general text
 * about the disk closes the chain. sincronizarArchivo throws a state error built from those
 * reasons, while sincronizarCarpeta reports nothing. For a durable replacement the file is
 * synchronized before its rename and the folder after it.
 */
#include "servicios/archivos.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

QString nativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta);
}

QString lleno() {
    return QStringLiteral("el disco está lleno: libera espacio y vuelve a intentarlo");
}

QString permiso(const QString& ruta) {
    return QStringLiteral("no hay permiso para usar ") + nativa(ruta);
}

// What the path is now tells an open's failure apart: missing, a folder, or not allowed.
std::optional<QString> motivoPorRuta(const QString& ruta) {
    const QFileInfo info(ruta);
    if (!info.exists()) {
        return info.dir().exists()
                   ? nativa(ruta) + QStringLiteral(" no existe")
                   : QStringLiteral("la carpeta ") + nativa(info.absolutePath()) + QStringLiteral(" no existe");
    }
    if (info.isDir()) {
        return nativa(ruta) + QStringLiteral(" es una carpeta, no un archivo");
    }
    return std::nullopt;
}

// A write that failed on a disk with (almost) nothing left.
bool discoLleno(const QString& ruta) {
    // Asks by the folder, since the file itself may not exist. Under 1 MiB left counts as full; an
    // unknown size (negative) or a volume that cannot be read does not.
    const QStorageInfo disco(QFileInfo(ruta).absolutePath());
    return disco.isValid() && disco.bytesAvailable() >= 0 && disco.bytesAvailable() < 1024 * 1024;
}

QString generico(const QString& ruta) {
    return QStringLiteral("falló el disco al usar ") + nativa(ruta) +
           QStringLiteral(": revisa que siga conectado y vuelve a intentarlo");
}

} // namespace

QString motivoArchivo(std::error_code error, const QString& ruta) {
    // Maps the platform's own code to the portable conditions, so one set of comparisons serves
    // POSIX and Windows.
    const std::error_condition c = error.default_error_condition();
    if (c == std::errc::no_space_on_device || c == std::errc::file_too_large) {
        return lleno();
    }
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) {
        return permiso(ruta);
    }
    if (c == std::errc::read_only_file_system) {
        return QStringLiteral("el disco de ") + nativa(ruta) + QStringLiteral(" es de solo lectura");
    }
    if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory ||
        c == std::errc::is_a_directory) {
        if (auto m = motivoPorRuta(ruta)) {
            return *m;
        }
    }
    return discoLleno(ruta) ? lleno() : generico(ruta);
}

QString motivoArchivo(const QFileDevice& archivo) {
    const QString ruta = archivo.fileName();
    switch (archivo.error()) {
    case QFileDevice::ResourceError:
        return lleno();
    case QFileDevice::PermissionsError:
        return permiso(ruta);
    case QFileDevice::OpenError:
        if (auto m = motivoPorRuta(ruta)) {
            return *m;
        }
        // The path exists and is no folder, so permissions are the next suspect: the file
        // unreadable, or its folder closed to writing.
        if (!QFileInfo(ruta).isReadable() || !QFileInfo(QFileInfo(ruta).absolutePath()).isWritable()) {
            return permiso(ruta);
        }
        break;
    default:
        break;
    }
    return discoLleno(ruta) ? lleno() : generico(ruta);
}

QString motivoCarpeta(const QString& carpeta) {
    // Climbs from the asked folder to the first one that exists: for /a/b/c with only /a present
    // it ends at /a. The root stops the climb.
    QFileInfo info(carpeta);
    // The nearest folder that exists is where a file or a subfolder would have been created.
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath()) {
        info = QFileInfo(info.absolutePath());
    }
    if (info.exists() && !info.isDir()) {
        return nativa(info.absoluteFilePath()) + QStringLiteral(" es un archivo, no una carpeta");
    }
    if (info.exists() && !info.isWritable()) {
        return QStringLiteral("no hay permiso para escribir en ") + nativa(info.absoluteFilePath());
    }
    // discoLleno measures the folder that holds its path, so a made-up child makes it look at this
    // folder and not at its parent.
    return discoLleno(info.absoluteFilePath() + QStringLiteral("/x")) ? lleno() : generico(carpeta);
}

ErrorEstado errorArchivo(const QString& accion, const QString& motivo) {
    return ErrorEstado(accion + QStringLiteral(": ") + motivo + QLatin1Char('.'));
}

void sincronizarArchivo(QFile& archivo) {
    const QString accion = QStringLiteral("No se pudo escribir en el disco ") + nativa(archivo.fileName());
    // QFile's own buffer must reach the system first: the sync below covers just what the system
    // already holds.
    if (!archivo.flush()) {
        throw errorArchivo(accion, motivoArchivo(archivo));
    }
#ifdef Q_OS_WIN
    const bool ok = _commit(archivo.handle()) == 0;
#else
    const bool ok = ::fsync(archivo.handle()) == 0;
#endif
    if (!ok) {
        throw errorArchivo(accion, motivoArchivo(std::error_code(errno, std::generic_category()), archivo.fileName()));
    }
}

void sincronizarCarpeta([[maybe_unused]] const QString& carpeta) {
#ifndef Q_OS_WIN
    // A folder that cannot be opened is passed over and the sync's result is not looked at, so
    // callers get no error from here.
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace pos
