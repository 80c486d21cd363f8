#include "servicios/respaldos.h"

#include "db/archivos_privados.h"
#include "db/base_datos.h"
#include "db/caches.h"
#include "db/conexion.h"
#include "db/esquema.h"
#include "db/firma_esquema.h"
#include "dominio/errores.h"
#include "servicios/archivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace pos {

namespace {

// The files SQLite keeps beside a database while it is open or after a crash.
const QStringList kAcompanantes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// The private copies a restore makes beside the live file (QTemporaryFile's six random letters or digits), with
// what SQLite may have left beside them.
const QString kSufijoTemporal = QStringLiteral(".tmp-");

ErrorFormato noEsRespaldo(const QString& causa) {
    return ErrorFormato(QStringLiteral("No es un respaldo de esta app (") + causa + QLatin1Char(')'));
}

QString rutaNativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta);
}

// Copies a file into an open destination, block by block, and syncs it. A failure to read is raised by `alNoLeer`
// with the reason; one to write names `alNoEscribir`. The first block may be changed on its way (`primerBloque`).
void copiar(const QString& origen, QFile& destino, const std::function<void(const QString&)>& alNoLeer,
            const QString& alNoEscribir, const std::function<void(QByteArray&)>& primerBloque = {}) {
    QFile entrada(origen);
    const auto noSeLee = [&] {
        alNoLeer(motivoArchivo(entrada));
        throw errorArchivo(QStringLiteral("No se pudo leer ") + rutaNativa(origen), motivoArchivo(entrada));
    };
    if (!entrada.open(QIODevice::ReadOnly)) {
        noSeLee();
    }
    bool primero = true;
    while (!entrada.atEnd()) {
        QByteArray bloque = entrada.read(1 << 20);
        if (bloque.isEmpty() && entrada.error() != QFileDevice::NoError) {
            noSeLee();
        }
        if (primero && primerBloque) {
            primerBloque(bloque);
        }
        primero = false;
        if (destino.write(bloque) != bloque.size()) {
            throw errorArchivo(alNoEscribir, motivoArchivo(destino));
        }
    }
    sincronizarArchivo(destino);
}

// Copies a database file into an open destination. A file left in write-ahead-log mode is marked as a plain one
// in the copy (header bytes 18 and 19), as SQLite does when it leaves that mode: the copy carries no log, and a
// read-only connection over a file in that mode would create its log and shared-memory files beside it.
void copiarBase(const QString& origen, QFile& destino) {
    static const QByteArray kCabecera("SQLite format 3\0", 16);
    copiar(
        origen, destino,
        [](const QString& motivo) { throw noEsRespaldo(QStringLiteral("no se pudo leer el archivo: ") + motivo); },
        QStringLiteral("No se pudo copiar el respaldo"),
        [](QByteArray& bloque) {
            if (bloque.size() >= 20 && bloque.startsWith(kCabecera) && bloque.at(18) == 2 && bloque.at(19) == 2) {
                bloque[18] = 1;
                bloque[19] = 1;
            }
        });
}

// The errors of the disk or the machine, not of the backup: they reach the caller as they are.
bool esDelEquipo(const ErrorBaseDatos& e) {
    switch (e.codigo() & 0xff) {
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
    case 7:  // SQLITE_NOMEM
    case 10: // SQLITE_IOERR
    case 13: // SQLITE_FULL
        return true;
    default:
        return false;
    }
}

// Runs one phase of the checks of a backup: its own format errors and the machine's errors pass unchanged, every
// other failure means the file is no backup of this system.
template <class F> auto comoRespaldo(F&& f) -> std::invoke_result_t<F> {
    try {
        return f();
    } catch (const ErrorFormato&) {
        throw;
    } catch (const ErrorBaseDatos& e) {
        if (esDelEquipo(e)) {
            throw;
        }
        throw noEsRespaldo(e.mensaje());
    } catch (const Error& e) {
        throw noEsRespaldo(e.mensaje());
    } catch (const std::exception& e) {
        throw noEsRespaldo(QString::fromUtf8(e.what()));
    }
}

// The checks of a backup, on a private copy that nothing else uses, and its opening as the till opens its file;
// gives its number of sales. Every connection is closed before returning.
qint64 probarCopia(const QString& ruta) {
    if (QFileInfo(ruta).size() == 0) {
        throw noEsRespaldo(QStringLiteral("el archivo está vacío"));
    }
    comoRespaldo([&] {
        db::BaseDatos base(ruta, db::ModoApertura::soloLectura);
        struct Cierre {
            db::BaseDatos& b;
            ~Cierre() { b.cerrar(); }
        } cierre{base};
        const auto revision = base.seleccionar(QStringLiteral("PRAGMA integrity_check"));
        // More than one line lists the damage found.
        if (revision.size() != 1 || revision.front().valor(0).aTexto() != QLatin1String("ok")) {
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
        // Exactly the tables, columns, indexes and triggers of its version; caches are the till's business.
        const auto real = db::sinObjetos(db::firmaEsquema(base.conexion()), db::esObjetoDeCache);
        if (const auto diferencia = db::diferenciaDeEsquema(db::firmaDeVersion(static_cast<int>(version)), real)) {
            throw noEsRespaldo(*diferencia);
        }
    });
    return comoRespaldo([&] {
        // The caches it carries are dropped (the till builds its own), and it is opened as the till opens its file:
        // upgraded when older, with every step of the opening.
        {
            db::Conexion c(ruta, db::ModoApertura::lecturaEscritura);
            db::quitarCaches(c);
        }
        db::BaseDatos base(ruta);
        struct Cierre {
            db::BaseDatos& b;
            ~Cierre() { b.cerrar(); }
        } cierre{base};
        return base.seleccionarUna(QStringLiteral("SELECT COUNT(id) AS n FROM ventas")).entero(QStringLiteral("n"));
    });
}

void quitar(const QString& ruta) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(ruta.toStdU16String()), ec);
    if (ec) {
        throw errorArchivo(QStringLiteral("No se pudo borrar ") + rutaNativa(ruta), motivoArchivo(ec, ruta));
    }
}

// Moves a finished file over another in one step: whoever opens the target sees the old file or the new one.
void renombrarEncima(const QString& origen, const QString& destino) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(origen.toStdU16String()),
                            std::filesystem::path(destino.toStdU16String()), ec);
    if (ec) {
        throw errorArchivo(QStringLiteral("No se pudo reemplazar ") + rutaNativa(destino), motivoArchivo(ec, destino));
    }
    sincronizarCarpeta(QFileInfo(destino).absolutePath());
}

// A new, open temporary file in the folder of `junto`, removed unless it is renamed into place.
void abrirTemporal(QTemporaryFile& temporal, const QString& junto) {
    temporal.setFileTemplate(junto + kSufijoTemporal + QStringLiteral("XXXXXX"));
    if (!temporal.open()) {
        throw errorArchivo(QStringLiteral("No se pudo crear un archivo junto a ") + rutaNativa(junto),
                           motivoCarpeta(QFileInfo(junto).absolutePath()));
    }
}

// A copy of a file, made aside and renamed into place.
void copiarArchivo(const QString& origen, const QString& destino) {
    QTemporaryFile temporal;
    abrirTemporal(temporal, destino);
    const QString accion = QStringLiteral("No se pudo copiar ") + rutaNativa(origen);
    copiar(
        origen, temporal, [&](const QString& motivo) { throw errorArchivo(accion, motivo); }, accion);
    temporal.close();
    renombrarEncima(temporal.fileName(), destino);
    temporal.setAutoRemove(false);
}

// Keeps the live database's content as `<base>.antes_de_restaurar`, with the log or journal it still has, so that
// opening the side copy gives exactly what the live file held.
void guardarAnterior(const QString& viva) {
    const QString lado = viva + QStringLiteral(".antes_de_restaurar");
    // The log of an older side copy must never be replayed onto the new one.
    for (const auto& sufijo : kAcompanantes) {
        quitar(lado + sufijo);
    }
    copiarArchivo(viva, lado);
    for (const auto& sufijo : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(viva + sufijo)) {
            copiarArchivo(viva + sufijo, lado + sufijo);
        }
    }
}

} // namespace

void ServicioRespaldos::quitarTemporales(const QString& baseViva) {
    const QFileInfo viva(baseViva);
    const QDir carpeta = viva.absoluteDir();
    if (!carpeta.exists()) {
        return;
    }
    const QString base = QRegularExpression::escape(viva.fileName());
    const QRegularExpression patron(
        QStringLiteral("^(?:%1|%1\\.antes_de_restaurar)\\.tmp-[A-Za-z0-9]{6}(?:-wal|-shm|-journal)?\\z").arg(base));
    for (const auto& nombre : carpeta.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (patron.match(nombre).hasMatch()) {
            quitar(carpeta.filePath(nombre));
        }
    }
}

QString ServicioRespaldos::respaldar(const QString& carpeta) {
    const bool danada = !danos().isEmpty();
    const QString destino = danada ? QDir(carpeta).filePath(kCarpetaDanados) : carpeta;
    if (!db::crearCarpetaPrivada(destino)) {
        throw errorArchivo(QStringLiteral("No se pudo crear la carpeta de respaldos ") + rutaNativa(destino),
                           motivoCarpeta(destino));
    }
    const QString nombre = QStringLiteral("respaldo_") +
                           fechaHoraLocal(m_reloj()).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                           QStringLiteral(".sqlite");
    const QString ruta = QDir(destino).absoluteFilePath(nombre);
    // A second backup within the same second replaces the first.
    quitar(ruta);
    try {
        db::prepararArchivoPrivado(ruta); // the copy is written into an empty file that is already its owner's only
        m_datos.ejecutar(QStringLiteral("VACUUM INTO ?"), {rutaNativa(ruta)});
    } catch (const ErrorBaseDatos& e) {
        // A half-written copy would count among the newest and push a sound one out.
        QFile::remove(ruta);
        // SQLite's sentence for a file it cannot create speaks of the till's database; this one is the backup's.
        switch (e.codigo() & 0xff) {
        case 3:  // SQLITE_PERM
        case 8:  // SQLITE_READONLY
        case 14: // SQLITE_CANTOPEN
            throw errorArchivo(QStringLiteral("No se pudo escribir el respaldo ") + rutaNativa(ruta),
                               motivoCarpeta(destino));
        default:
            throw;
        }
    } catch (...) {
        QFile::remove(ruta);
        throw;
    }
    if (danada) {
        limpiar(destino);
        throw ErrorEstado(QStringLiteral("La base de datos de esta caja está dañada: su copia quedó aparte, en ") +
                          rutaNativa(destino) +
                          QStringLiteral(", y no cuenta entre los respaldos buenos. Restaura el último respaldo "
                                         "bueno en Más › Configuración › Ticket y hardware › Respaldos."));
    }
    m_datos.guardarConfig(kClaveUltimoRespaldo, fechaHoraIso(m_reloj()));
    limpiar(destino);
    return ruta;
}

namespace {

// SQLite's quick check through `consultar`, which runs a statement and gives its rows: its first lines, empty when
// the file is sound.
QStringList revisar(const std::function<std::vector<db::FilaResultado>(const QString&)>& consultar) {
    QStringList lineas;
    try {
        for (const auto& f : consultar(QStringLiteral("PRAGMA quick_check(10)"))) {
            lineas << f.valor(0).aTexto();
        }
    } catch (const ErrorBaseDatos& e) {
        // A file damaged where the check itself reads it first.
        const int primario = e.codigo() & 0xff;
        if (primario != 11 && primario != 26) { // SQLITE_CORRUPT, SQLITE_NOTADB
            throw;
        }
        return {e.textoSqlite()};
    }
    if (lineas == QStringList{QStringLiteral("ok")}) {
        return {};
    }
    return lineas;
}

} // namespace

QStringList ServicioRespaldos::danos() {
    return revisar([this](const QString& sql) { return m_datos.seleccionar(sql); });
}

std::optional<QStringList> ServicioRespaldos::danosAparte(const QString& archivo) {
    try {
        db::Conexion lector(archivo, db::ModoApertura::soloLectura);
        const auto modo = lector.consultar(QStringLiteral("PRAGMA journal_mode"));
        if (modo.empty() || modo.front().valor(0).aTexto().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        // Every page is read once: a small cache of its own is enough.
        lector.ejecutarVarias(QStringLiteral("PRAGMA cache_size = -2048"));
        return revisar([&lector](const QString& sql) { return lector.consultar(sql); });
    } catch (const ErrorBaseDatos&) {
        // Its own connection could not open the file or read it (busy while the log is recovered, the shared-memory
        // file out of reach): the check on the database thread, through the till's connection, tells.
        return std::nullopt;
    }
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
        throw ErrorEstado(QStringLiteral("No se pudo crear una carpeta temporal en ") + rutaNativa(QDir::tempPath()) +
                          QLatin1Char('.'));
    }
    QFile copia(carpeta.filePath(QStringLiteral("respaldo.sqlite")));
    if (!copia.open(QIODevice::WriteOnly)) {
        throw errorArchivo(QStringLiteral("No se pudo crear una copia temporal"), motivoArchivo(copia));
    }
    copiarBase(archivo, copia);
    copia.close();
    return probarCopia(copia.fileName());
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
        throw errorArchivo(QStringLiteral("No se pudo crear la carpeta ") + rutaNativa(infoViva.absolutePath()),
                           motivoCarpeta(infoViva.absolutePath()));
    }
    // What a restore that was killed midway left beside the live file.
    quitarTemporales(viva);

    // The copy that will become the live file is made, checked and opened as the till opens it first, in the live
    // file's folder, so that putting it in place is one rename and what is checked is exactly what is installed.
    QTemporaryFile temporal;
    abrirTemporal(temporal, viva);
    copiarBase(respaldo, temporal);
    temporal.close();
    probarCopia(temporal.fileName());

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
