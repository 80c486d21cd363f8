/*
 * Checks the printers that write to a network address or a file, and the choice of printer from
 * the ticket settings. Network tests send to Escucha, a loopback listener read from a second
 * thread, and compare the bytes received or the message of the ErrorImpresion. File tests work in
 * a temporary folder, where tickets are appended to ordinary files, while folders, databases and
 * backups must be refused and left as they were. The last test builds printers from settings and
 * looks at their concrete type and destination without sending anything.
 */
#include "impresion/impresora_bluetooth.h"
#include "impresion/impresora_windows.h"
#include "impresion/impresoras.h"
#include "tickets/escpos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace pos;
using namespace pos::app;

namespace {

// A listening TCP socket on 127.0.0.1 at a port the system picks.
class Escucha {
public:
    Escucha() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port; getsockname reads back the number it chose.
        dir.sin_port = 0;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
        // From here on a printer can connect even if no thread has reached accept yet: the
        // connection waits in the queue.
        EXPECT_EQ(::listen(m_fd, 4), 0);
        socklen_t largo = sizeof dir;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&dir), &largo);
        m_puerto = ntohs(dir.sin_port);
    }
    ~Escucha() { cerrar(); }
    void cerrar() {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Marks the socket as closed, so an explicit cerrar() followed by the destructor
            // closes it once and cannot hit a descriptor number reused meanwhile.
            m_fd = -1;
        }
    }
    int puerto() const { return m_puerto; }

    // Accepts one connection and reads it to its end (or a reset); the bytes read.
    QByteArray recibirUna() const {
        const int c = ::accept(m_fd, nullptr, nullptr);
        QByteArray datos;
        char bufer[65536];
        for (;;) {
            const ssize_t n = ::recv(c, bufer, sizeof bufer, 0);
            // Zero is the sender's orderly close and a negative value an error such as a reset.
            // Either one ends the ticket, so the call does not return until the printer lets go of
            // the connection.
            if (n <= 0) {
                break;
            }
            datos.append(bufer, n);
        }
        ::close(c);
        return datos;
    }
    // Accepts one connection and reads nothing until `leer` is set, then reads it to its end.
    QByteArray aceptarSinLeer(std::future<void> leer) const {
        const int c = ::accept(m_fd, nullptr, nullptr);
        // Holds the accepted connection open without reading. Data piles up in the receiver's
        // buffer and then in the sender's, until the sender can make no progress.
        leer.wait();
        QByteArray datos;
        char bufer[65536];
        for (;;) {
            const ssize_t n = ::recv(c, bufer, sizeof bufer, 0);
            if (n <= 0) {
                break;
            }
            datos.append(bufer, n);
        }
        ::close(c);
        return datos;
    }

private:
    int m_fd = -1;
    int m_puerto = 0;
};

// The tests call this again to get the expected bytes, so they rely on equal names giving equal
// tickets.
QByteArray ticket(const QString& nombre) {
    DocumentoTicket d;
    d.agregar(Texto(nombre, Alineacion::centro, true, true));
    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("Jabón"), QStringLiteral("$25.00")));
    d.agregar(Columnas(QStringLiteral("TOTAL"), QStringLiteral("$25.00"), true, true));
    return generarEscPos(d, AnchoPapel::mm58, true, true);
}

// Takes the base type, so the same helper serves network and file printers. Exceptions other than
// ErrorImpresion go through and fail the test.
QString mensajeDe(Impresora& impresora, const QByteArray& bytes) {
    try {
        impresora.enviar(bytes);
    } catch (const ErrorImpresion& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

} // namespace

TEST(ImpresoraRed, DesdeDireccion) {
    struct Caso {
        const char* direccion;
        const char* host;
        int puerto;
    };
    for (const auto& c : std::vector<Caso>{{"192.168.1.50", "192.168.1.50", 9100},
                                           {" 192.168.1.50:9101 ", "192.168.1.50", 9101},
                                           {"impresora.local:abc", "impresora.local", 9100},
                                           {"10.0.0.7:9102:extra", "10.0.0.7", 9102}}) {
        const auto r = ImpresoraRed::desdeDireccion(QString::fromLatin1(c.direccion));
        EXPECT_EQ(r.host(), QString::fromLatin1(c.host)) << c.direccion;
        EXPECT_EQ(r.puerto(), c.puerto) << c.direccion;
        EXPECT_EQ(r.timeout(), std::chrono::seconds(5));
    }
    // ":9100" has a port but nothing before the colon, so it counts as a missing address just like
    // blank text.
    for (const char* vacia : {"", "   ", ":9100"}) {
        try {
            ImpresoraRed::desdeDireccion(QString::fromLatin1(vacia));
            ADD_FAILURE() << "aceptó " << vacia;
        } catch (const ErrorImpresion& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("Falta la dirección de la impresora"));
        }
    }
    // A port that no printer can have (a restored or synced setting) makes no printer either.
    for (const char* fuera : {"10.0.0.7:0", "10.0.0.7:70000"}) {
        try {
            ImpresoraRed::desdeDireccion(QString::fromLatin1(fuera));
            ADD_FAILURE() << "aceptó " << fuera;
        } catch (const ErrorImpresion& e) {
            EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("el puerto de la impresora debe estar entre 1 y 65535")))
                << e.mensaje().toStdString();
        }
    }
}

TEST(ImpresoraRed, UnReceptorRecibeExactamenteCadaTicket) {
    Escucha escucha;
    // The receiver needs its own thread because recibirUna blocks until the printer closes. The
    // second ticket comes back on its own only if the printer ended the first connection and
    // opened another; tickets joined in one connection would leave the second accept waiting.
    auto recibidos = std::async(std::launch::async, [&] {
        QByteArray primero = escucha.recibirUna();
        return std::pair(primero, escucha.recibirUna());
    });
    ImpresoraRed impresora(QStringLiteral("127.0.0.1"), escucha.puerto());
    // Each ticket opens its own connection and closes it once flushed.
    impresora.enviar(ticket(QStringLiteral("Uno")));
    impresora.enviar(ticket(QStringLiteral("Dos")));
    const auto [primero, segundo] = recibidos.get();
    EXPECT_EQ(primero, ticket(QStringLiteral("Uno")));
    EXPECT_EQ(segundo, ticket(QStringLiteral("Dos")));
}

TEST(ImpresoraRed, PuertoCerradoNoResponde) {
    int puerto = 0;
    {
        // The listener is destroyed at the end of this block, which leaves a port number that was
        // free a moment ago and now refuses connections.
        Escucha libre;
        puerto = libre.puerto();
    }
    ImpresoraRed impresora(QStringLiteral("127.0.0.1"), puerto);
    EXPECT_EQ(mensajeDe(impresora, ticket(QStringLiteral("Uno"))),
              QStringLiteral("la impresora 127.0.0.1:%1 no responde (Connection refused)").arg(puerto));
    // The constructor takes 70000 without complaint, unlike desdeDireccion, so the range is
    // reported when the ticket is sent.
    ImpresoraRed fueraDeRango(QStringLiteral("127.0.0.1"), 70000);
    EXPECT_EQ(mensajeDe(fueraDeRango, ticket(QStringLiteral("Uno"))),
              QStringLiteral("la impresora 127.0.0.1:70000 no responde (puerto inválido)"));
}

TEST(ImpresoraRed, UnReceptorQueNoLeeAgotaElTiempoYLaConexionSeCierra) {
    Escucha escucha;
    std::promise<void> leer;
    // The task uses `escucha` and `leer` by reference. Both are declared before `recibidos`, whose
    // destructor waits for the task, so they outlive it.
    auto recibidos = std::async(std::launch::async, [&] { return escucha.aceptarSinLeer(leer.get_future()); });
    ImpresoraRed impresora(QStringLiteral("127.0.0.1"), escucha.puerto(), std::chrono::milliseconds(300));
    // More than the system's socket buffers hold, so the flush cannot finish while nobody reads.
    const QByteArray grande(64 * 1024 * 1024, 'x');
    // The limit of 300 ms shows up as 0.3 seconds in the message. The reader is released only
    // after this check, because reading earlier would empty the buffers and let the send go on.
    EXPECT_EQ(mensajeDe(impresora, grande),
              QStringLiteral("la impresora 127.0.0.1:%1 tardó más de 0.3 segundos en recibir el ticket")
                  .arg(escucha.puerto()));
    // The connection was closed: the reader reaches its end with part of the bytes only.
    leer.set_value();
    EXPECT_LT(recibidos.get().size(), grande.size());
}

// Each test gets a fresh temporary folder, which QTemporaryDir deletes with its contents when the
// fixture goes away.
class ImpresoraArchivoPrueba : public ::testing::Test {
protected:
    QString ruta(const QString& nombre) const { return m_dir.filePath(nombre); }
    static QByteArray contenido(const QString& ruta) {
        QFile f(ruta);
        // A path that cannot be opened reads as empty, so folders and missing files can be passed
        // without a special case.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(ImpresoraArchivoPrueba, AnexaCadaTicketAlArchivo) {
    const QString destino = ruta(QStringLiteral("tickets.prn"));
    ImpresoraArchivo impresora(destino);
    impresora.enviar(ticket(QStringLiteral("Uno")));
    impresora.enviar(ticket(QStringLiteral("Dos")));
    EXPECT_EQ(contenido(destino), ticket(QStringLiteral("Uno")) + ticket(QStringLiteral("Dos")));

    // The folder "no" does not exist and the printer is not expected to create it; the system's
    // reason appears in the message.
    ImpresoraArchivo sinCarpeta(ruta(QStringLiteral("no/existe.prn")));
    EXPECT_EQ(mensajeDe(sinCarpeta, ticket(QStringLiteral("Uno"))), QStringLiteral("no se pudo escribir en ") +
                                                                        ruta(QStringLiteral("no/existe.prn")) +
                                                                        QStringLiteral(" (No such file or directory)"));
}

TEST_F(ImpresoraArchivoPrueba, RechazaCarpetasBasesDeDatosYRespaldos) {
    // A live database in WAL mode, with its side files open beside it.
    const QString base = ruta(QStringLiteral("datos.db"));
    sqlite3* conexion = nullptr;
    ASSERT_EQ(sqlite3_open(base.toUtf8().constData(), &conexion), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(conexion, "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The connection must stay open until the checks are done: when the last connection to a WAL
    // database closes, SQLite normally removes the -wal and -shm files that serve as cases below.
    ASSERT_TRUE(QFile::exists(base + QStringLiteral("-wal")));
    // A link with an ordinary text name: refusing it requires looking at the file it leads to,
    // since its own name gives nothing away.
    QFile::link(base, ruta(QStringLiteral("ticket.txt")));
    // These files hold plain text and no SQLite data, so only their names can tell that they must
    // be refused.
    for (const char* nombre : {"pos.sqlite", "respaldo_2026-12-14_100000.sqlite", "pos.sqlite.antes_de_restaurar"}) {
        QFile f(ruta(QString::fromLatin1(nombre)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contenido");
    }

    const QString deBaseDatos = QStringLiteral("es un archivo de base de datos o de respaldo");
    // Each destination with the reason expected in its message. "POS.SQLITE-journal" is in
    // capitals and no such file exists, so the name must be matched without regard to case and
    // before anything is created.
    const std::vector<std::pair<QString, QString>> casos{
        {m_dir.path(), QStringLiteral("es una carpeta")},
        {base, deBaseDatos},
        {base + QStringLiteral("-wal"), deBaseDatos},
        {base + QStringLiteral("-shm"), deBaseDatos},
        {ruta(QStringLiteral("ticket.txt")), deBaseDatos},
        {ruta(QStringLiteral("pos.sqlite")), deBaseDatos},
        {ruta(QStringLiteral("POS.SQLITE-journal")), deBaseDatos},
        {ruta(QStringLiteral("respaldo_2026-12-14_100000.sqlite")), deBaseDatos},
        {ruta(QStringLiteral("pos.sqlite.antes_de_restaurar")), deBaseDatos},
    };
    // One digest over the contents of the destinations in order. Taken before and after the
    // attempts, it shows whether any refused ticket still changed a file.
    auto huella = [&] {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const auto& [r, motivo] : casos) {
            h.addData(contenido(r));
        }
        return h.result();
    };
    const QByteArray antes = huella();
    for (const auto& [destino, motivo] : casos) {
        ImpresoraArchivo impresora(destino);
        EXPECT_EQ(mensajeDe(impresora, ticket(QStringLiteral("Uno"))), QStringLiteral("no se pudo escribir en ") +
                                                                           destino + QStringLiteral(" (") + motivo +
                                                                           QLatin1Char(')'));
    }
    EXPECT_EQ(huella(), antes);
    // The digest cannot tell a missing file from an empty one, so a file created by the attempt
    // needs this check of its own.
    EXPECT_FALSE(QFile::exists(ruta(QStringLiteral("POS.SQLITE-journal"))));
    sqlite3_close(conexion);

    // A device path is written like any other destination.
    ImpresoraArchivo dispositivo(QStringLiteral("/dev/null"));
    EXPECT_NO_THROW(dispositivo.enviar(ticket(QStringLiteral("Uno"))));
}

TEST(ImpresoraConfigurada, CadaTipoConSuDestino) {
    auto config = [](const QString& tipo, const QString& destino) {
        ConfigTicket c;
        c.tipoImpresora = tipo;
        c.destino = destino;
        return c;
    };
    // Having no printer is a null result and not an error: nothing configured, an empty or blank
    // destination, or an unknown kind such as "serie".
    EXPECT_EQ(impresoraConfigurada(ConfigTicket{}), nullptr);
    EXPECT_EQ(impresoraConfigurada(config(kImpresoraRed, QString())), nullptr);
    EXPECT_EQ(impresoraConfigurada(config(kImpresoraArchivo, QStringLiteral("   "))), nullptr);
    EXPECT_EQ(impresoraConfigurada(config(QStringLiteral("serie"), QStringLiteral("COM1"))), nullptr);

    const auto red = impresoraConfigurada(config(kImpresoraRed, QStringLiteral("127.0.0.1:9101")));
    const auto* r = dynamic_cast<const ImpresoraRed*>(red.get());
    // Stops the test on a wrong type, because the next lines use the pointer. `red` owns the
    // printer and `r` only looks at it.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r->puerto(), 9101);
    // Once the escapes are resolved this is the network path \\caja\ticket, which must be kept as
    // written.
    const auto archivo = impresoraConfigurada(config(kImpresoraArchivo, QStringLiteral("\\\\caja\\ticket")));
    ASSERT_NE(dynamic_cast<const ImpresoraArchivo*>(archivo.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const ImpresoraArchivo*>(archivo.get())->ruta(), QStringLiteral("\\\\caja\\ticket"));
    const auto windows = impresoraConfigurada(config(kImpresoraWindows, QStringLiteral("EPSON TM-T20")));
    ASSERT_NE(dynamic_cast<const ImpresoraWindows*>(windows.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const ImpresoraWindows*>(windows.get())->nombre(), QStringLiteral("EPSON TM-T20"));
    const auto bt = impresoraConfigurada(config(kImpresoraBluetooth, QStringLiteral("aa:bb:cc:dd:ee:ff")));
    ASSERT_NE(dynamic_cast<const ImpresoraBluetooth*>(bt.get()), nullptr);
    // The address is kept as configured; it is put in upper case only when a ticket is sent.
    EXPECT_EQ(dynamic_cast<const ImpresoraBluetooth*>(bt.get())->direccion(), QStringLiteral("aa:bb:cc:dd:ee:ff"));

    // The portable kinds only.
    EXPECT_EQ(impresoraPortable(config(kImpresoraWindows, QStringLiteral("EPSON TM-T20"))), nullptr);
    EXPECT_NE(impresoraPortable(config(kImpresoraRed, QStringLiteral("10.0.0.2"))), nullptr);
    // A destination with just a port is not blank, so it gets as far as the address parsing and
    // throws, where an empty one gave null.
    EXPECT_THROW(impresoraConfigurada(config(kImpresoraRed, QStringLiteral(":9100"))), ErrorImpresion);

    EXPECT_EQ(etiquetaTipoImpresora(kImpresoraNinguna), QStringLiteral("Sin impresora"));
    EXPECT_EQ(etiquetaTipoImpresora(kImpresoraWindows), QStringLiteral("Instalada en Windows (USB)"));
    EXPECT_EQ(etiquetaTipoImpresora(kImpresoraRed), QStringLiteral("Red (IP, puerto 9100)"));
    EXPECT_EQ(etiquetaTipoImpresora(kImpresoraArchivo), QStringLiteral("Archivo o ruta compartida"));
    EXPECT_EQ(etiquetaTipoImpresora(kImpresoraBluetooth), QStringLiteral("Bluetooth (térmica portátil)"));
}
