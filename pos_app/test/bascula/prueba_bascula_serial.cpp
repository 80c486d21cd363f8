/*
 * Drives the serial scale reader against a simulated scale on a real pseudo-terminal, so requests,
 * frames and opening errors pass through the system's own terminal layer. The helpers build a
 * configuration and turn a failed opening into its message, which lets a test compare success and
 * failure as plain text. The first tests follow weighings from request to reading, the middle ones
 * cover which ports may be opened and when they are released, and the last checks port listing on
 * a made-up device tree. The simulated scale answers from a timer, so a test that waits for a
 * reading must keep events running.
 */
#include "bascula/bascula_simulada.h"
#include "bascula/esperar_futuro.h"

#include "bascula/bascula_serial.h"
#include "bascula/puerto_serie.h"
#include "dominio/errores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace pos;
using namespace pos::app;

namespace {

// Fields not set here, the speed among them, keep the defaults of ConfigBascula.
ConfigBascula configPara(const QString& puerto, ProtocoloBascula protocolo = ProtocoloBascula::torrey) {
    ConfigBascula c;
    c.conectada = true;
    c.puerto = puerto;
    c.protocolo = protocolo;
    return c;
}

// The message of the ErrorBascula that opening the port raises; "(abrió)" when it opens.
QString errorAlAbrir(const ConfigBascula& c) {
    try {
        // Closed at once, so a successful opening leaves the port free for the next call in the
        // same test. Only ErrorBascula is turned into text; an exception of another type escapes
        // and fails the test.
        abrirBasculaSerial(c)->cerrar();
    } catch (const ErrorBascula& e) {
        return e.mensaje();
    }
    return QStringLiteral("(abrió)");
}

// `puerto` is the name as configured and `codigo` the errno value expected in the message.
QString noSePudoAbrir(const QString& puerto, int codigo) {
    return QStringLiteral("No se pudo abrir %1 (error %2): puerto ocupado o inexistente").arg(puerto).arg(codigo);
}

} // namespace

TEST(BasculaSerial, IntercambiosConLaBasculaPorUnPseudoTerminal) {
    struct Caso {
        const char* nombre;
        ProtocoloBascula protocolo;
        const char* comandoPersonalizado;
        QByteArray pedido;    // what the scale must see
        QByteArray respuesta; // what it answers
        qint64 gramos;
    };
    // The Toledo frames are split after "\x02" because a hex escape takes every hex digit that
    // follows: joined, the "01" of the weight would become part of the escape. A Toledo frame
    // without a unit counts as kilograms, so 01.500 gives 1500 g, while 1.25 LB is 1.25 × 453.592
    // = 566.99, rounded to 567 g. The custom command holds a backslash and an "r" as two
    // characters, and the scale must receive a real carriage return.
    const std::vector<Caso> casos{
        {"Torrey", ProtocoloBascula::torrey, "", "P", "ST,GS,+001.250kg\r\n", 1250},
        {"Toledo", ProtocoloBascula::toledo, "", "W",
         "\x02"
         "01.500\r",
         1500},
        {"Toledo en libras", ProtocoloBascula::toledo, "", "W",
         "\x02"
         "1.25 LB\r",
         567},
        {"Personalizado", ProtocoloBascula::personalizado, "P\\r", "P\r", "  0.750 kg\r\n", 750},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new scale for each case, so the bytes it has recorded start empty and the comparison
        // at the end sees this case's request alone.
        BasculaSimulada escala;
        ASSERT_TRUE(escala.lista());
        escala.alPedir([&](const QByteArray&) { return c.respuesta; });
        ConfigBascula config = configPara(escala.puerto(), c.protocolo);
        config.comandoPersonalizado = QString::fromLatin1(c.comandoPersonalizado);
        auto bascula = abrirBasculaSerial(config);
        auto futuro = bascula->leer();
        // The wait comes before result(), which would block this thread: the scale's 5 ms polling
        // timer runs here too, and the request would stay unanswered.
        ASSERT_TRUE(esperarFuturo(futuro));
        const LecturaPeso l = futuro.result();
        bascula->cerrar();
        EXPECT_EQ(l.cantidad, c.gramos);
        EXPECT_TRUE(l.estable);
        EXPECT_EQ(escala.pedidos(), c.pedido);
    }
}

TEST(BasculaSerial, TransmisionContinuaInestableYLuegoEstable) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    auto bascula = abrirBasculaSerial(configPara(escala.puerto(), ProtocoloBascula::continua));
    // The scale sends by itself every 40 ms: three frames while the load moves, settled frames afterwards.
    QElapsedTimer reloj;
    reloj.start();
    int enviadas = 0;
    QTimer emisor;
    emisor.setInterval(40);
    QObject::connect(&emisor, &QTimer::timeout, [&] {
        // The count goes up before the comparison, so frames 1 to 3 (about 40, 80 and 120 ms) are
        // unstable and the fourth, at about 160 ms, is the first settled one.
        escala.enviar(++enviadas <= 3 ? QByteArray("US,GS,+0001.10kg\r\n") : QByteArray("ST,GS,+0001.25kg\r\n"));
    });
    emisor.start();
    auto futuro = bascula->leer();
    ASSERT_TRUE(esperarFuturo(futuro));
    // The weights differ on purpose: 1250 g can only come from a settled frame, as a moving one
    // would give 1100. The text kept in the reading is the frame without its line ending.
    EXPECT_EQ(futuro.result(), (LecturaPeso{1250, true, QStringLiteral("ST,GS,+0001.25kg")}));
    EXPECT_GE(reloj.elapsed(), BasculaPorFlujo::kPausa.count()); // the unstable frame came first, then a pause
    EXPECT_TRUE(escala.pedidos().isEmpty());                     // nothing is asked of a continuous scale
    bascula->cerrar();
}

TEST(BasculaSerial, UnaBasculaQueNuncaRespondeDaElMensajeDeTiempoAgotado) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    auto bascula = abrirBasculaSerial(configPara(escala.puerto()));
    EXPECT_EQ(errorDeFuturo<ErrorBascula>(bascula->leer()),
              QStringLiteral("La báscula no responde: revisa el cable, el puerto y la velocidad"));
    bascula->cerrar();
    EXPECT_EQ(escala.pedidos(), QByteArray("P")); // one request: no retry after a time-out
}

TEST(BasculaSerial, UnPuertoQueNoExisteNoSeAbre) {
    // In both cases the message repeats the name as it was configured; the bare one is not shown
    // with /dev/ in front.
    EXPECT_EQ(errorAlAbrir(configPara(QStringLiteral("/dev/ttyNoExiste"))),
              noSePudoAbrir(QStringLiteral("/dev/ttyNoExiste"), ENOENT));
    // A bare name is looked for among the devices.
    EXPECT_EQ(errorAlAbrir(configPara(QStringLiteral("ttyNoExiste"))),
              noSePudoAbrir(QStringLiteral("ttyNoExiste"), ENOENT));
}

TEST(BasculaSerial, SoloAbreUnDispositivoTerminalBajoDev) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString archivo = dir.filePath(QStringLiteral("precios.txt"));
    {
        // The inner block closes the file, so its text is on disk before the openings below are
        // tried.
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sin tocar");
    }
    const QString enlace = dir.filePath(QStringLiteral("bascula"));
    ASSERT_TRUE(QFile::link(escala.puerto(), enlace));

    // A file, a device that is no terminal, a way out of /dev, and a link to a real terminal from outside /dev.
    for (const QString& nombre : {QStringLiteral("/etc/passwd"), QStringLiteral("/dev/null"),
                                  QStringLiteral("/dev/../etc/passwd"), QStringLiteral("/dev"), archivo, enlace}) {
        SCOPED_TRACE(nombre.toStdString());
        // Every refusal gives ENOTTY, whatever the path is. "/dev/../etc/passwd" begins with /dev/
        // and is still refused, so comparing the start of the name as written would not be enough.
        EXPECT_EQ(errorAlAbrir(configPara(nombre)), noSePudoAbrir(nombre, ENOTTY));
    }
    // Read back to show that the refused opening neither emptied the file nor sent it a request.
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("sin tocar"));
    // The same terminal opens under its own path, so the link was refused for where it stands and
    // not for what it points to.
    EXPECT_EQ(errorAlAbrir(configPara(escala.puerto())), QStringLiteral("(abrió)"));
}

TEST(BasculaSerial, UnPuertoAbiertoEsExclusivoHastaQueSeCierra) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    const ConfigBascula config = configPara(escala.puerto());
    auto primera = abrirBasculaSerial(config);
    // Any error number is accepted here; the port's path is escaped so that it matches literally.
    const QRegularExpression ocupado(QStringLiteral("^No se pudo abrir ") +
                                     QRegularExpression::escape(escala.puerto()) +
                                     QStringLiteral(" \\(error \\d+\\): puerto ocupado o inexistente$"));
    EXPECT_TRUE(ocupado.match(errorAlAbrir(config)).hasMatch()) << errorAlAbrir(config).toStdString();
    primera->cerrar();
    EXPECT_EQ(errorAlAbrir(config), QStringLiteral("(abrió)"));
}

TEST(BasculaSerial, UnaVelocidadInvalidaCierraElPuerto) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    ConfigBascula config = configPara(escala.puerto());
    // A positive number that is no standard rate, then zero and a negative one. The port exists
    // and is free, so the speed alone can cause the error.
    for (const int baudios : {12345, 0, -9600}) {
        config.baudios = baudios;
        EXPECT_EQ(errorAlAbrir(config), QStringLiteral("Velocidad no válida: %1").arg(baudios));
    }
    // An open port is exclusive, so a descriptor left behind by one of the failed attempts would
    // make this opening fail.
    config.baudios = 19200;
    EXPECT_EQ(errorAlAbrir(config), QStringLiteral("(abrió)")); // nothing was left holding it
}

TEST(BasculaSerial, ListaDePuertos) {
    // A tty class folder as sysfs shows it: only entries backed by a device count, and a serial-core port of type
    // 0 has no UART.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir raiz(dir.path());
    struct Entrada {
        const char* nombre;
        bool dispositivo;
        const char* tipo; // nullptr: no "type" file
        bool nodo;        // present in the device folder
    };
    // Three entries must drop out: ttyS0 for its type 0, tty1 for having no device behind it, and
    // ttyACM0 for having no node in the device folder. ttyUSB0 stays, since a missing type file
    // does not exclude a port.
    const std::vector<Entrada> entradas{
        {"ttyS0", true, "0\n", true},      {"ttyS1", true, "4\n", true},     {"ttyS10", true, "4\n", true},
        {"ttyS3", true, "4\n", true},      {"ttyUSB0", true, nullptr, true}, {"tty1", false, nullptr, true},
        {"ttyACM0", true, nullptr, false},
    };
    for (const auto& e : entradas) {
        const QString clase = QStringLiteral("clase/") + QLatin1String(e.nombre);
        ASSERT_TRUE(raiz.mkpath(e.dispositivo ? clase + QStringLiteral("/device") : clase));
        if (e.tipo) {
            QFile f(raiz.filePath(clase + QStringLiteral("/type")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(e.tipo);
        }
        if (e.nodo) {
            ASSERT_TRUE(raiz.mkpath(QStringLiteral("dev")));
            // An empty regular file stands in for the device node, so the listing can't demand a
            // real terminal there.
            QFile f(raiz.filePath(QStringLiteral("dev/") + QLatin1String(e.nombre)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QStringList hallados;
    for (const auto& p : serie::listarPuertosSerieEn(raiz.filePath(QStringLiteral("clase")).toStdString(),
                                                     raiz.filePath(QStringLiteral("dev")).toStdString())) {
        // Cuts off the temporary folder, "dev/" included, to leave bare names for the comparison.
        hallados << QString::fromStdString(p).mid(raiz.filePath(QStringLiteral("dev/")).size());
    }
    // The order is that of plain text, so ttyS10 comes before ttyS3. The found names are sorted
    // first, so this doesn't depend on the order in which the folder was read.
    EXPECT_EQ(ordenarPuertos(hallados), (QStringList{QStringLiteral("ttyS1"), QStringLiteral("ttyS10"),
                                                     QStringLiteral("ttyS3"), QStringLiteral("ttyUSB0")}));
    // A class folder that doesn't exist gives an empty list and not an error.
    EXPECT_TRUE(serie::listarPuertosSerieEn(raiz.filePath(QStringLiteral("no-existe")).toStdString(), "/dev").empty());

    EXPECT_EQ(ordenarPuertos({QStringLiteral("COM3"), QStringLiteral("COM1"), QStringLiteral("COM10")}),
              (QStringList{QStringLiteral("COM1"), QStringLiteral("COM10"), QStringLiteral("COM3")}));
    // This computer's own list: device paths, already in order.
    const QStringList propios = puertosSerie();
    // Sorting again must change nothing. On a computer with no serial ports the list is empty, and
    // this check and the loop below pass without testing a path.
    EXPECT_EQ(propios, ordenarPuertos(propios));
    for (const QString& p : propios) {
        EXPECT_TRUE(p.startsWith(QStringLiteral("/dev/"))) << p.toStdString();
    }
}
