/*
 * Chooses the printer that the settings name and delivers tickets over TCP or into a file.
 * impresoraConfigurada handles the installed and Bluetooth kinds itself and leaves the rest to
 * impresoraPortable; both give null when there is no printer to build. Sending is synchronous, and
 * failures that the sending code detects are thrown as ErrorImpresion with a sentence that names
 * the destination. Before a file is opened, motivoRechazo examines the path by name and by
 * content, so that a ticket is not appended to a database.
 */
#include "impresion/impresoras.h"

#include "impresion/impresora_bluetooth.h"
#include "impresion/impresora_windows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pos::app {

namespace {

// The first bytes of an SQLite database, of its write-ahead log (two byte orders) and of its rollback journal.
bool esArchivoDeBaseDatos(const std::filesystem::path& ruta) {
    std::error_code ec;
    // Only regular files are opened for the check, since reading from a pipe or device could block
    // or consume data. With ec, a path that does not exist gives false here instead of an
    // exception.
    if (!std::filesystem::is_regular_file(ruta, ec)) {
        return false;
    }
    QFile f(QString::fromStdU16String(ruta.u16string()));
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray inicio = f.read(16);
    // The explicit length keeps the final zero byte: 15 characters plus the zero make 16. A
    // shorter file cannot equal it.
    static const QByteArray kSqlite("SQLite format 3\0", 16);
    static const QByteArray kWal1 = QByteArray::fromHex("377f0682");
    static const QByteArray kWal2 = QByteArray::fromHex("377f0683");
    static const QByteArray kDiario = QByteArray::fromHex("d9d505f920a163d7");
    return inicio == kSqlite || inicio.startsWith(kWal1) || inicio.startsWith(kWal2) || inicio.startsWith(kDiario);
}

// Judges by the ending alone, so it also refuses a file that does not exist yet, is empty or has
// contents that the signature check does not recognise.
bool nombreDeBaseDatos(const QString& nombre) {
    static const QStringList kFinales{QStringLiteral(".sqlite"), QStringLiteral(".sqlite-wal"),
                                      QStringLiteral(".sqlite-shm"), QStringLiteral(".sqlite-journal"),
                                      QStringLiteral(".antes_de_restaurar")};
    for (const QString& f : kFinales) {
        if (nombre.endsWith(f, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Why a path must not receive receipt bytes, or none.
std::optional<QString> motivoRechazo(const QString& ruta) {
    namespace fs = std::filesystem;
    const fs::path p(ruta.toStdU16String());
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        return QStringLiteral("es una carpeta");
    }
    const QString baseDeDatos = QStringLiteral("es un archivo de base de datos o de respaldo");
    // The name as given and, through links, the name of the file itself.
    QStringList nombres{QFileInfo(ruta).fileName()};
    // Empty when the path does not exist, in which case only the name as given is judged. For a
    // link called "tickets.txt" that leads to "pos.sqlite", this is what reveals the database.
    const QString real = QFileInfo(ruta).canonicalFilePath();
    if (!real.isEmpty()) {
        nombres << QFileInfo(real).fileName();
    }
    for (const QString& nombre : nombres) {
        if (nombreDeBaseDatos(nombre)) {
            return baseDeDatos;
        }
    }
    if (esArchivoDeBaseDatos(p)) {
        return baseDeDatos;
    }
    // A side file of a database ("datos.db-wal", "datos.db-shm", "datos.db-journal").
    for (const QString& lado : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        // For "datos.db-wal" the last four characters are cut and "datos.db" is examined; if that
        // holds a database, the side file is refused whatever its own contents. Both the given
        // path and the resolved one are tried, because a link may hide the ending.
        for (const QString& nombre : {ruta, real}) {
            if (!nombre.isEmpty() && nombre.endsWith(lado, Qt::CaseInsensitive) &&
                esArchivoDeBaseDatos(fs::path(nombre.chopped(lado.size()).toStdU16String()))) {
                return baseDeDatos;
            }
        }
    }
    return std::nullopt;
}

// Pushes to the disk what the operating system already holds. QFile's own buffer must be flushed
// first, or those bytes would be left out. On failure the reason is in errno, not in the QFile.
bool sincronizar(QFile& f) {
    const int fd = f.handle();
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

} // namespace

QString etiquetaTipoImpresora(const QString& tipo) {
    if (tipo == kImpresoraNinguna) {
        return QStringLiteral("Sin impresora");
    }
    if (tipo == kImpresoraWindows) {
        return QStringLiteral("Instalada en Windows (USB)");
    }
    if (tipo == kImpresoraRed) {
        return QStringLiteral("Red (IP, puerto 9100)");
    }
    if (tipo == kImpresoraArchivo) {
        return QStringLiteral("Archivo o ruta compartida");
    }
    if (tipo == kImpresoraBluetooth) {
        return QStringLiteral("Bluetooth (térmica portátil)");
    }
    return tipo;
}

ImpresoraRed ImpresoraRed::desdeDireccion(const QString& direccion) {
    const DireccionRed partes = leerDireccionRed(direccion);
    if (partes.host.isEmpty()) {
        throw ErrorImpresion(QStringLiteral("Falta la dirección de la impresora"));
    }
    if (!partes.puertoValido()) {
        throw ErrorImpresion(QStringLiteral("el puerto de la impresora debe estar entre 1 y 65535 (es ") +
                             QString::number(partes.puerto) + QLatin1Char(')'));
    }
    return ImpresoraRed(partes.host, partes.puerto);
}

void ImpresoraRed::enviar(const QByteArray& bytes) {
    const QString donde = m_host + QLatin1Char(':') + QString::number(m_puerto);
    auto noResponde = [&](const QString& motivo) {
        return ErrorImpresion(QStringLiteral("la impresora ") + donde + QStringLiteral(" no responde (") + motivo +
                              QLatin1Char(')'));
    };
    // The constructor accepts any int, and only desdeDireccion checks the port before building.
    // Without this test the cast below would wrap: 74636 would silently become port 9100.
    if (m_puerto < 0 || m_puerto > 65535) {
        throw noResponde(QStringLiteral("puerto inválido"));
    }
    // The socket is closed when it leaves this scope, on success or failure.
    QTcpSocket socket;
    socket.connectToHost(m_host, static_cast<quint16>(m_puerto));
    if (!socket.waitForConnected(static_cast<int>(m_timeout.count()))) {
        // Taken before abort(), so that the message describes the failed connection.
        const QString motivo = socket.errorString();
        socket.abort();
        throw noResponde(motivo);
    }
    // Only queues the bytes; the waits in the loop below do the sending, without needing an event
    // loop.
    socket.write(bytes);
    // The limit starts afresh once connected, so with the default 5 seconds connecting and sending
    // can take about 10 together. Each pass waits only for the time that remains, so a printer
    // that accepts a few bytes at a time cannot extend it.
    QDeadlineTimer limite(m_timeout);
    while (socket.bytesToWrite() > 0) {
        if (limite.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(limite.remainingTime()))) {
            // Separates a connection that broke within the limit from one that was too slow, as
            // each has its own message. A wait can report a timeout slightly before the deadline
            // counts as expired, hence both tests.
            const bool aTiempo = !limite.hasExpired() && socket.error() != QAbstractSocket::SocketTimeoutError;
            const QString motivo = socket.errorString();
            socket.abort();
            if (aTiempo) {
                throw noResponde(motivo);
            }
            throw ErrorImpresion(QStringLiteral("la impresora ") + donde + QStringLiteral(" tardó más de ") +
                                 QString::number(m_timeout.count() / 1000.0) +
                                 QStringLiteral(" segundos en recibir el ticket"));
        }
    }
    // By now the bytes have been handed to the operating system; no answer from the printer is
    // awaited.
    socket.disconnectFromHost();
}

void ImpresoraArchivo::enviar(const QByteArray& bytes) {
    auto fallo = [&](const QString& motivo) {
        return ErrorImpresion(QStringLiteral("no se pudo escribir en ") + m_ruta + QStringLiteral(" (") + motivo +
                              QLatin1Char(')'));
    };
    // Must come before the open, which would create a missing file and make an existing one
    // writable.
    if (const auto motivo = motivoRechazo(m_ruta)) {
        throw fallo(*motivo);
    }
    QFile f(m_ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw fallo(f.errorString());
    }
    // A short write counts as a failure. The flush brings out errors that buffering would
    // otherwise delay until the file is closed, when nobody could report them.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        throw fallo(f.errorString());
    }
    // Devices and pipes have nothing to sync; a regular file is pushed to the disk before the ticket counts.
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(m_ruta.toStdU16String()), ec) && !sincronizar(f)) {
        throw fallo(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

std::unique_ptr<Impresora> impresoraConfigurada(const ConfigTicket& config) {
    if (!config.hayImpresora()) {
        return nullptr;
    }
    if (config.tipoImpresora == kImpresoraWindows) {
        return std::make_unique<ImpresoraWindows>(config.destino);
    }
    if (config.tipoImpresora == kImpresoraBluetooth) {
        return std::make_unique<ImpresoraBluetooth>(config.destino);
    }
    return impresoraPortable(config);
}

std::unique_ptr<Impresora> impresoraPortable(const ConfigTicket& config) {
    if (!config.hayImpresora()) {
        return nullptr;
    }
    if (config.tipoImpresora == kImpresoraRed) {
        // An empty host or a port out of range throws ErrorImpresion here, while the printer is
        // being built, so callers must expect an exception as well as null.
        return std::make_unique<ImpresoraRed>(ImpresoraRed::desdeDireccion(config.destino));
    }
    if (config.tipoImpresora == kImpresoraArchivo) {
        return std::make_unique<ImpresoraArchivo>(config.destino);
    }
    return nullptr;
}

} // namespace pos::app
