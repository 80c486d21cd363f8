/*
 * Keeps the till's secrets as one JSON object of strings in a single file, and moves tokens still
 * held in the database into it. Reading goes from disk through decryption (Windows only) to the
 * JSON lookup. Storing reads the whole object, changes one key and replaces the whole file. The
 * public reader and writer take the mutex, while the file helpers under them take no lock and rely
 * on it being held. Read failures surface as ErrorFormato and write failures as ErrorEstado, and
 * storing depends on that difference.
 */
#include "sync/almacen_secretos.h"

#include "db/base_datos.h"
#include "dominio/errores.h"
#include "sync/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef _WIN32
#include "sync/proteccion_usuario.h"

#include <QSaveFile>

#include <stdexcept>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

const QString kArchivo = QStringLiteral("secretos.dat");

[[noreturn]] void fallaGuardar(const QString& detalle) {
    throw ErrorEstado(QStringLiteral("No se pudo guardar la clave de acceso de la caja (%1).").arg(detalle));
}

// Throws ErrorFormato, the type that guardar catches to start a new file; another type would make
// an unreadable file block storing as well.
[[noreturn]] void fallaLeer() {
    throw ErrorFormato(QStringLiteral("No se pudo leer el archivo de claves de acceso de la caja: vuelve a "
                                      "conectar la caja con su servidor."));
}

#ifndef _WIN32
QString errorSistema() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder exists with mode 0700 whatever it had; its parents are created as usual.
void prepararCarpeta(const QString& carpeta) {
    const QByteArray ruta = QFile::encodeName(carpeta);
    if (!QDir().mkpath(QFileInfo(carpeta).absolutePath())) {
        fallaGuardar(QStringLiteral("no se pudo crear la carpeta"));
    }
    // An existing folder is fine here. The umask can only take bits away from 0700, and an old
    // folder keeps its mode, so the chmod below sets the exact mode in both cases.
    if (mkdir(ruta.constData(), 0700) != 0 && errno != EEXIST) {
        fallaGuardar(errorSistema());
    }
    if (chmod(ruta.constData(), 0700) != 0) {
        fallaGuardar(errorSistema());
    }
}

// One write may take only part of the data: with 1000 bytes of which 600 are taken, the next call
// starts at offset 600 and asks for 400. A call interrupted by a signal is repeated from the same
// offset.
void escribirTodo(int fd, const QByteArray& contenido) {
    qsizetype hecho = 0;
    while (hecho < contenido.size()) {
        const ssize_t n = ::write(fd, contenido.constData() + hecho, static_cast<size_t>(contenido.size() - hecho));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fallaGuardar(errorSistema());
        }
        hecho += n;
    }
}
#endif

} // namespace

AlmacenSecretos::AlmacenSecretos(QString carpeta) : m_carpeta(std::move(carpeta)) {}

QString AlmacenSecretos::carpetaPredeterminada() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secretos");
}

QString AlmacenSecretos::rutaArchivo() const {
    return QDir(m_carpeta).filePath(kArchivo);
}

// A missing file gives empty bytes, which callers take as "no secrets yet"; a file that exists but
// cannot be opened or decrypted throws.
QByteArray AlmacenSecretos::leerArchivo() const {
    QFile f(rutaArchivo());
    if (!f.exists()) {
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        fallaLeer();
    }
    const QByteArray datos = f.readAll();
#ifdef _WIN32
    try {
        return QByteArray::fromStdString(windows::desprotegerParaUsuario(datos.toStdString()));
    } catch (const std::runtime_error&) {
        fallaLeer();
    }
#else
    return datos;
#endif
}

void AlmacenSecretos::escribirArchivo(const QByteArray& contenido) {
#ifdef _WIN32
    QDir().mkpath(m_carpeta);
    QByteArray protegido;
    try {
        protegido = QByteArray::fromStdString(windows::protegerParaUsuario(contenido.toStdString()));
    } catch (const std::runtime_error&) {
        fallaGuardar(QStringLiteral("no se pudo cifrar"));
    }
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a short write
    // or a failed commit leaves the previous file as it was.
    QSaveFile f(rutaArchivo());
    if (!f.open(QIODevice::WriteOnly) || f.write(protegido) != protegido.size() || !f.commit()) {
        fallaGuardar(f.errorString());
    }
#else
    prepararCarpeta(m_carpeta);
    // The temporary file sits in the same folder because rename replaces a file atomically only
    // within one file system. mkstemp fills in the X's in this buffer, which then holds the real
    // name.
    QByteArray plantilla = QFile::encodeName(QDir(m_carpeta).filePath(QStringLiteral(".secretos-XXXXXX")));
    const int fd = mkstemp(plantilla.data()); // created with mode 0600
    if (fd < 0) {
        fallaGuardar(errorSistema());
    }
    try {
        escribirTodo(fd, contenido);
        // The data must be on disk before the rename; otherwise a crash could leave the final name
        // pointing at incomplete content.
        if (fsync(fd) != 0) {
            fallaGuardar(errorSistema());
        }
    } catch (...) {
        ::close(fd);
        ::unlink(plantilla.constData());
        throw;
    }
    if (::close(fd) != 0 || ::rename(plantilla.constData(), QFile::encodeName(rutaArchivo()).constData()) != 0) {
        // The text is taken before unlink, which may overwrite errno.
        const QString detalle = errorSistema();
        ::unlink(plantilla.constData());
        fallaGuardar(detalle);
    }
    // The rename itself reaches the disk with the folder's entry.
    const int carpeta = ::open(QFile::encodeName(m_carpeta).constData(), O_RDONLY | O_DIRECTORY);
    // Failing to open the folder is no error: the new file is already in place under its final
    // name.
    if (carpeta >= 0) {
        fsync(carpeta);
        ::close(carpeta);
    }
#endif
}

std::optional<QString> AlmacenSecretos::leer(const QString& clave) const {
    std::lock_guard bloqueo(m_mutex);
    const QByteArray datos = leerArchivo();
    if (datos.isEmpty()) {
        return std::nullopt;
    }
    // Parsing without exceptions gives a discarded value for broken JSON, which is not an object
    // and so ends in fallaLeer.
    const json::Json todo = json::Json::parse(datos.toStdString(), nullptr, false);
    if (!todo.is_object()) {
        fallaLeer();
    }
    const auto it = todo.find(clave.toStdString());
    if (it == todo.end() || !it->is_string()) {
        return std::nullopt;
    }
    return json::aQString(*it);
}

void AlmacenSecretos::guardar(const QString& clave, const std::optional<QString>& valor) {
    // Held over the read, the change and the write, so two threads storing different keys cannot
    // drop each other's value.
    std::lock_guard bloqueo(m_mutex);
    // An unreadable file holds nothing that can be kept: the new value starts a new file.
    json::Json todo = json::Json::object();
    try {
        const QByteArray datos = leerArchivo();
        if (!datos.isEmpty()) {
            todo = json::Json::parse(datos.toStdString(), nullptr, false);
        }
    } catch (const ErrorFormato&) {
    }
    if (!todo.is_object()) {
        todo = json::Json::object();
    }
    if (valor) {
        todo[clave.toStdString()] = valor->toStdString();
    } else {
        // Erasing a key that is not there does nothing, but the file is still rewritten.
        todo.erase(clave.toStdString());
    }
    escribirArchivo(json::aBytes(todo));
}

void migrarSecretos(db::BaseDatos& datos, AlmacenSecretos& secretos) {
    const db::Parametros claves{kClaveToken, kClaveCuentaToken};
    const auto filas =
        datos.seleccionar(QStringLiteral("SELECT clave, valor FROM configuracion WHERE clave IN (?, ?)"), claves);
    if (filas.empty()) {
        return;
    }
    // Stored first, deleted after: a failure in between leaves the rows for the next start.
    for (const auto& f : filas) {
        // A row whose value is NULL has nothing to store; it is still deleted below with the
        // others.
        if (const auto valor = f.textoONulo(QStringLiteral("valor"))) {
            secretos.guardar(f.texto(QStringLiteral("clave")), *valor);
        }
    }
    // The connection's setting is remembered so that it can go back to off on both ways out, after
    // the delete and when the delete throws.
    const bool seguroAntes = datos.seleccionarUna(QStringLiteral("PRAGMA secure_delete")).valor(0).aEntero() != 0;
    datos.ejecutar(QStringLiteral("PRAGMA secure_delete = 1"));
    try {
        datos.actualizarRaw(QStringLiteral("DELETE FROM configuracion WHERE clave IN (?, ?)"), claves,
                            {QStringLiteral("configuracion")});
    } catch (...) {
        if (!seguroAntes) {
            datos.ejecutar(QStringLiteral("PRAGMA secure_delete = 0"));
        }
        throw;
    }
    if (!seguroAntes) {
        datos.ejecutar(QStringLiteral("PRAGMA secure_delete = 0"));
    }
    // SQLite cannot checkpoint inside a transaction on the same connection, so this runs only when
    // none is open.
    if (datos.profundidadTransaccion() == 0) {
        // With a write-ahead log, the old page copies leave the log too.
        datos.seleccionar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

} // namespace pos
