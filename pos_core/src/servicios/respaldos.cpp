#include "servicios/respaldos.h"

#include "db/archivos_privados.h"
#include "db/base_datos.h"
#include "db/esquema.h"
#include "dominio/errores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

// The files SQLite keeps beside a database while it is open or after a crash.
const QStringList kAcompanantes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

ErrorFormato noEsRespaldo(const QString& causa) {
    return ErrorFormato(QStringLiteral("No es un respaldo de esta app (") + causa + QLatin1Char(')'));
}

// Writes what the file holds to the disk itself before it is renamed into place.
void sincronizar(QFile& archivo) {
    bool ok = archivo.flush();
#ifdef Q_OS_WIN
    ok = ok && _commit(archivo.handle()) == 0;
#else
    ok = ok && ::fsync(archivo.handle()) == 0;
#endif
    if (!ok) {
        throw ErrorEstado(QStringLiteral("No se pudo escribir en el disco: ") + archivo.fileName());
    }
}

// Makes a rename inside the folder durable (POSIX keeps it in the folder's own entry).
void sincronizarCarpeta([[maybe_unused]] const QString& carpeta) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// Copies a database file into an open destination. A file left in write-ahead-log mode is marked as a plain one
// in the copy (header bytes 18 and 19), as SQLite does when it leaves that mode: the copy carries no log, and a
// read-only connection over a file in that mode would create its log and shared-memory files beside it.
void copiarBase(const QString& origen, QFile& destino) {
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly)) {
        throw noEsRespaldo(QStringLiteral("no se pudo leer el archivo: ") + entrada.errorString());
    }
    static const QByteArray kCabecera("SQLite format 3\0", 16);
    bool primero = true;
    while (!entrada.atEnd()) {
        QByteArray bloque = entrada.read(1 << 20);
        if (bloque.isEmpty() && entrada.error() != QFileDevice::NoError) {
            throw noEsRespaldo(QStringLiteral("no se pudo leer el archivo: ") + entrada.errorString());
        }
        if (primero && bloque.size() >= 20 && bloque.startsWith(kCabecera) && bloque.at(18) == 2 &&
            bloque.at(19) == 2) {
            bloque[18] = 1;
            bloque[19] = 1;
        }
        primero = false;
        if (destino.write(bloque) != bloque.size()) {
            throw ErrorEstado(QStringLiteral("No se pudo copiar el respaldo: ") + destino.errorString());
        }
    }
    sincronizar(destino);
}

// The checks of a backup, on a file that nothing else uses: read-only, and closed before returning.
qint64 contarVentas(const QString& ruta) {
    if (QFileInfo(ruta).size() == 0) {
        throw noEsRespaldo(QStringLiteral("el archivo está vacío"));
    }
    db::BaseDatos base(ruta, db::ModoApertura::soloLectura);
    try {
        const auto revision = base.seleccionar(QStringLiteral("PRAGMA integrity_check"));
        if (revision.size() != 1) {
            // More than one line lists the damage found.
            throw ErrorFormato(QStringLiteral("El respaldo está dañado"));
        }
        if (revision.front().valor(0).aTexto() != QLatin1String("ok")) {
            throw ErrorFormato(QStringLiteral("El respaldo está dañado"));
        }
        if (!base.seleccionarUnaONinguna(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'ventas'"))) {
            throw noEsRespaldo(QStringLiteral("no tiene la tabla de ventas"));
        }
        const qint64 version = base.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero();
        if (version < 1 || version > db::kVersionEsquema) {
            throw noEsRespaldo(
                QStringLiteral("versión de esquema %1, se esperaba de 1 a %2").arg(version).arg(db::kVersionEsquema));
        }
        const qint64 ventas =
            base.seleccionarUna(QStringLiteral("SELECT COUNT(id) AS n FROM ventas")).entero(QStringLiteral("n"));
        base.cerrar();
        return ventas;
    } catch (const ErrorFormato&) {
        base.cerrar();
        throw;
    } catch (const Error& e) {
        base.cerrar();
        throw noEsRespaldo(e.mensaje());
    } catch (const std::exception& e) {
        base.cerrar();
        throw noEsRespaldo(QString::fromUtf8(e.what()));
    }
}

void quitar(const QString& ruta) {
    if (QFileInfo::exists(ruta) && !QFile::remove(ruta)) {
        throw ErrorEstado(QStringLiteral("No se pudo borrar ") + QDir::toNativeSeparators(ruta));
    }
}

// Moves a finished file over another in one step: whoever opens the target sees the old file or the new one.
void renombrarEncima(const QString& origen, const QString& destino) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(origen.toStdU16String()),
                            std::filesystem::path(destino.toStdU16String()), ec);
    if (ec) {
        throw ErrorEstado(QStringLiteral("No se pudo reemplazar ") + QDir::toNativeSeparators(destino) +
                          QStringLiteral(": ") + QString::fromLocal8Bit(ec.message()));
    }
    sincronizarCarpeta(QFileInfo(destino).absolutePath());
}

// A new, open temporary file in the folder of `junto`, removed unless it is renamed into place.
void abrirTemporal(QTemporaryFile& temporal, const QString& junto) {
    temporal.setFileTemplate(junto + QStringLiteral(".tmp-XXXXXX"));
    if (!temporal.open()) {
        throw ErrorEstado(QStringLiteral("No se pudo crear un archivo junto a ") + QDir::toNativeSeparators(junto) +
                          QStringLiteral(": ") + temporal.errorString());
    }
}

// Keeps the live database's content as `<base>.antes_de_restaurar`, with the log or journal it still has, so that
// opening the side copy gives exactly what the live file held.
void guardarAnterior(const QString& viva) {
    const QString lado = viva + QStringLiteral(".antes_de_restaurar");
    // The log of an older side copy must never be replayed onto the new one.
    for (const auto& sufijo : kAcompanantes) {
        quitar(lado + sufijo);
    }
    {
        QTemporaryFile temporal;
        abrirTemporal(temporal, lado);
        QFile entrada(viva);
        if (!entrada.open(QIODevice::ReadOnly)) {
            throw ErrorEstado(QStringLiteral("No se pudo leer la base de datos: ") + entrada.errorString());
        }
        while (!entrada.atEnd()) {
            const QByteArray bloque = entrada.read(1 << 20);
            if (temporal.write(bloque) != bloque.size()) {
                throw ErrorEstado(QStringLiteral("No se pudo copiar la base de datos: ") + temporal.errorString());
            }
        }
        sincronizar(temporal);
        temporal.close();
        renombrarEncima(temporal.fileName(), lado);
        temporal.setAutoRemove(false);
    }
    for (const auto& sufijo : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(viva + sufijo) && !QFile::copy(viva + sufijo, lado + sufijo)) {
            throw ErrorEstado(QStringLiteral("No se pudo copiar ") + QDir::toNativeSeparators(viva + sufijo));
        }
    }
}

} // namespace

QString ServicioRespaldos::respaldar(const QString& carpeta) {
    if (!db::crearCarpetaPrivada(carpeta)) {
        throw ErrorEstado(QStringLiteral("No se pudo crear la carpeta de respaldos ") +
                          QDir::toNativeSeparators(carpeta));
    }
    const QString nombre = QStringLiteral("respaldo_") +
                           fechaHoraLocal(m_reloj()).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                           QStringLiteral(".sqlite");
    const QString ruta = QDir(carpeta).absoluteFilePath(nombre);
    // A second backup within the same second replaces the first.
    quitar(ruta);
    try {
        db::prepararArchivoPrivado(ruta); // the copy is written into an empty file that is already its owner's only
        m_datos.ejecutar(QStringLiteral("VACUUM INTO ?"), {QDir::toNativeSeparators(ruta)});
    } catch (...) {
        // A half-written copy would count among the newest and push a sound one out.
        QFile::remove(ruta);
        throw;
    }
    m_datos.guardarConfig(kClaveUltimoRespaldo, fechaHoraIso(m_reloj()));
    limpiar(carpeta);
    return ruta;
}

QStringList ServicioRespaldos::respaldos(const QString& carpeta) {
    const QDir dir(carpeta);
    if (carpeta.isEmpty() || !dir.exists()) {
        return {};
    }
    QStringList r;
    for (const auto& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort)) {
        if (f.fileName().startsWith(QLatin1String("respaldo_")) && f.fileName().endsWith(QLatin1String(".sqlite"))) {
            r << f.absoluteFilePath();
        }
    }
    std::sort(r.begin(), r.end(), std::greater<>());
    return r;
}

void ServicioRespaldos::limpiar(const QString& carpeta) {
    const QStringList todos = respaldos(carpeta);
    for (qsizetype i = m_conservar; i < todos.size(); ++i) {
        quitar(todos.at(i));
    }
}

std::optional<Instante> ServicioRespaldos::ultimo() {
    const auto texto = m_datos.leerConfig(kClaveUltimoRespaldo);
    if (!texto) {
        return std::nullopt;
    }
    const auto instante = leerFechaHoraIso(*texto);
    if (!instante) {
        throw ErrorFormato(QStringLiteral("La fecha del último respaldo no se puede leer: ") + *texto);
    }
    return instante;
}

bool ServicioRespaldos::pendiente() {
    const auto texto = m_datos.leerConfig(kClaveUltimoRespaldo);
    if (!texto) {
        return true;
    }
    // A time that cannot be read asks for a new backup rather than stopping the start-up.
    const auto ultimo = leerFechaHoraIso(*texto);
    if (!ultimo) {
        return true;
    }
    return m_reloj() - *ultimo >= std::chrono::hours(24);
}

qint64 ServicioRespaldos::verificar(const QString& archivo) {
    QTemporaryDir carpeta;
    if (!carpeta.isValid()) {
        throw ErrorEstado(QStringLiteral("No se pudo crear una carpeta temporal: ") + carpeta.errorString());
    }
    QFile copia(carpeta.filePath(QStringLiteral("respaldo.sqlite")));
    if (!copia.open(QIODevice::WriteOnly)) {
        throw ErrorEstado(QStringLiteral("No se pudo crear una copia temporal: ") + copia.errorString());
    }
    copiarBase(archivo, copia);
    copia.close();
    return contarVentas(copia.fileName());
}

void ServicioRespaldos::restaurar(const Sesion& sesion, const QString& respaldo, const QString& baseViva,
                                  const std::function<void()>& cerrarBase) {
    sesion.exigir(Permiso::administrarUsuarios);
    const QFileInfo infoRespaldo(respaldo);
    const QFileInfo infoViva(baseViva);
    if (infoRespaldo == infoViva || infoRespaldo.absoluteFilePath() == infoViva.absoluteFilePath()) {
        throw ErrorArgumento(QStringLiteral("Ese archivo es la base de datos en uso: elige un respaldo"));
    }
    const QString viva = infoViva.absoluteFilePath();
    if (!QDir().mkpath(infoViva.absolutePath())) {
        throw ErrorEstado(QStringLiteral("No se pudo crear la carpeta ") +
                          QDir::toNativeSeparators(infoViva.absolutePath()));
    }

    // The copy that will become the live file is made and checked first, in the live file's folder, so that
    // putting it in place is one rename and what is checked is exactly what is installed.
    QTemporaryFile temporal;
    abrirTemporal(temporal, viva);
    copiarBase(respaldo, temporal);
    temporal.close();
    contarVentas(temporal.fileName());

    if (cerrarBase) {
        cerrarBase();
    }
    if (QFileInfo::exists(viva)) {
        guardarAnterior(viva);
    }
    // The log or journal of the old file would be replayed onto the restored one.
    for (const auto& sufijo : kAcompanantes) {
        quitar(viva + sufijo);
    }
    renombrarEncima(temporal.fileName(), viva);
    temporal.setAutoRemove(false);
}

} // namespace pos
