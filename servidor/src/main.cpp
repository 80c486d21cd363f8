// quorvel_servidor: the store server of a shop, run on one computer of the shop's network, or the cloud service
// for many shops on PostgreSQL.
//   quorvel_servidor crear [--sin-copia] (--datos CARPETA | --postgres CONEXION)
//   quorvel_servidor servir (--datos CARPETA | --postgres CONEXION) [--escuchar DIRECCION[:PUERTO]] [--sin-tls] [...]
//   quorvel_servidor codigo (--datos CARPETA | --postgres CONEXION)
//   quorvel_servidor cajas (--datos CARPETA | --postgres CONEXION)
//   quorvel_servidor quitar-caja SERIE (--datos CARPETA | --postgres CONEXION)

#include "dominio/errores.h"
#include "servidor/administracion.h"
#include "servidor/almacen_postgres.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/escapes.h"
#include "servidor/formato.h"
#include "servidor/nube.h"
#include "servidor/postgres.h"
#include "servidor/series.h"
#include "servidor/servidor_http.h"
#include "sync/direcciones.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace pos;
using namespace pos::servidor;

namespace {

// Goes to the standard output when help is asked for and to the standard error after a usage
// error. A new option has to be added here, to the sets that main checks and, if it takes no
// value, to the flags in opciones.
const char* const kUso =
    "Uso:\n"
    "  quorvel_servidor crear [--sin-copia] (--datos CARPETA | --postgres CONEXION)\n"
    "      Hace la tienda de una instalación nueva, con su clave y su certificado, en una carpeta vacía o que aún no\n"
    "      existe, o en una base de PostgreSQL vacía. Donde ya hay una tienda, o algo más, no cambia nada.\n"
    "      --sin-copia: la tienda se perdió y no tiene copia; la nueva se rehace con lo que le suben sus cajas,\n"
    "      que se conectan primero (antes que cualquier caja nueva).\n"
    "  quorvel_servidor servir (--datos CARPETA | --postgres CONEXION) [--escuchar DIRECCION[:PUERTO]]\n"
    "                         [--pagina-maxima N] [--nube-url URL] [--sin-tls]\n"
    "      Atiende a las cajas de la tienda que hizo «crear» (puerto 8000 si no se indica otro) por https, con su\n"
    "      certificado. --sin-tls: por http sin cifrar (cualquiera en la red puede leer y cambiar lo que va y\n"
    "      viene). --nube-url: a dónde se pasa la tienda cuando el dueño la sube a la nube.\n"
    "  quorvel_servidor servir --postgres CONEXION --nube [--escuchar DIRECCION[:PUERTO]] [--url-publica URL]\n"
    "                         [--iteraciones N] [--correo-comando \"PROGRAMA ARGUMENTOS\"] [--correo-remitente TEXTO]\n"
    "      El servicio en la nube: muchas tiendas, las cuentas y las tiendas que llegan de un servidor de tienda.\n"
    "      Los correos se entregan al programa (al estilo de sendmail -t, sin shell) por su entrada estándar.\n"
    "  quorvel_servidor codigo (--datos CARPETA | --postgres CONEXION)\n"
    "      Muestra las direcciones donde escucha el servidor, la huella de su certificado y un código nuevo para\n"
    "      conectar una caja.\n"
    "  quorvel_servidor cajas (--datos CARPETA | --postgres CONEXION)\n"
    "      Lista las cajas conectadas: serie, nombre, dirección desde la que se vio cada una y su última solicitud.\n"
    "  quorvel_servidor quitar-caja SERIE (--datos CARPETA | --postgres CONEXION)\n"
    "      Desconecta la caja de esa serie (perdida o robada): su token deja de servir en ese momento y su serie no\n"
    "      se da a otra caja. Se vuelve a conectar solo con un código nuevo.\n"
    "Solo «crear» hace una tienda: servir, codigo, cajas y quitar-caja, donde no hay ninguna, no escriben nada y lo\n"
    "dicen (en una restauración, primero va la copia en su lugar).\n"
    "CONEXION es la de libpq (\"host=... dbname=... user=...\" o postgresql://...); la contraseña va en\n"
    "PGPASSWORD o en el archivo de contraseñas de PostgreSQL, no en la línea de órdenes.\n";

// Written by the signal handler and read by the watcher thread in servir; it is never set back to
// false, so one signal is enough.
std::atomic<bool> g_terminar{false};

// Only sets the flag: stopping the server takes locks and calls that are not allowed inside a
// signal handler, so a thread does it.
extern "C" void alRecibirSenal(int) {
    g_terminar = true;
}

// A mistake in the command line. main answers it with the message, the usage and exit code 2,
// while other errors give 1 and no usage.
struct ErrorUso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--opcion valor" pairs after the command, and the flags that take no value. With `argumento`, the one word of
// the command that is no option (a series) goes there.
std::map<std::string, std::string> opciones(int argc, char** argv, std::optional<std::string>* argumento = nullptr) {
    // A flag that is missing from this set would swallow the next word as its value.
    static const std::set<std::string> banderas{"--nube", "--sin-tls", "--sin-copia"};
    std::map<std::string, std::string> r;
    // Starts after the program and the command. "servir --datos tienda --sin-tls" gives "--datos"
    // = "tienda" and "--sin-tls" = "si". Names are not checked here; main does that for each
    // command.
    for (int i = 2; i < argc;) {
        const std::string nombre = argv[i];
        if (banderas.contains(nombre)) {
            r[nombre] = "si";
            ++i;
            continue;
        }
        // Only the first bare word is taken; a second one falls through to the error below.
        if (argumento && !*argumento && nombre.rfind("--", 0) != 0) {
            *argumento = nombre;
            ++i;
            continue;
        }
        // Refuses a bare word that nobody asked for and an option that ends the line without its
        // value.
        if (nombre.rfind("--", 0) != 0 || i + 1 >= argc) {
            throw ErrorUso("opción incompleta o desconocida: " + nombre);
        }
        // The next word is taken as it is, even if it starts with "--". An option given twice
        // keeps its last value.
        r[nombre] = argv[i + 1];
        i += 2;
    }
    return r;
}

// The option as a whole number of at least `minimo`, or `otro`, unchecked, when it was not given.
// Text such as "12x" and numbers too large for an int are refused by toInt.
int entero(const std::map<std::string, std::string>& o, const std::string& nombre, int minimo, int otro) {
    const auto it = o.find(nombre);
    if (it == o.end()) {
        return otro;
    }
    bool ok = false;
    const int n = QString::fromStdString(it->second).toInt(&ok);
    if (!ok || n < minimo) {
        throw ErrorUso(nombre + " debe ser un número entero desde " + std::to_string(minimo));
    }
    return n;
}

// An http or https address with a host, ending in "/".
std::string direccion(const std::map<std::string, std::string>& o, const std::string& nombre, const QString& otra) {
    const auto it = o.find(nombre);
    // The default passes through the same check as a value from the command line.
    const QString texto = it == o.end() ? otra : QString::fromStdString(it->second);
    const auto d = parsearDireccion(texto);
    if (!d || (d->esquema != QLatin1String("http") && d->esquema != QLatin1String("https")) || d->host.isEmpty()) {
        throw ErrorUso(nombre + " debe ser una dirección http o https con su servidor");
    }
    return conBarra(texto.toStdString());
}

// The data folder of a store `crear` made, kept to its owner (a folder of an older version too): it holds every sale
// of the shop.
QString prepararCarpeta(const std::string& datos) {
    const QString carpeta = QDir(QString::fromStdString(datos)).absolutePath();
    // 0700 on POSIX systems; the execute permission is what lets the owner open files inside the
    // folder. It is applied on each opening, so wider permissions set in between do not last.
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return carpeta;
}

// Where a shop's server keeps its certificate and key: its folder, or its settings on PostgreSQL (no folder there;
// the database is the server's own).
GuardaIdentidad guardaDeIdentidad(const std::map<std::string, std::string>& o, Almacen& almacen) {
    // main has already made sure that exactly one of --datos and --postgres is present, so without
    // a folder the store is on PostgreSQL.
    if (const auto it = o.find("--datos"); it != o.end()) {
        return guardaEnCarpeta(prepararCarpeta(it->second));
    }
    return guardaEnAjustes(almacen);
}

// A command on the store the options name, as a sentence tells the technician to run it (see ordenEnCarpeta).
QString ordenDeTecnico(const QString& orden, const std::map<std::string, std::string>& o) {
    if (const auto it = o.find("--datos"); it != o.end()) {
        return ordenEnCarpeta(orden, QString::fromStdString(it->second));
    }
    // at() cannot throw here, for the same reason: one of the two options is always there.
    return ordenEnPostgres(orden, o.at("--postgres"));
}

// The one place that knows the file's name. Stores already made would no longer be found under
// another one.
std::string rutaBase(const QString& carpeta) {
    return QDir(carpeta).filePath(QStringLiteral("servidor.sqlite")).toStdString();
}

// The addresses of this computer on its networks, where the tills find it: IPv4, and with `ipv6` also the IPv6
// addresses that need no interface name (a link-local one does).
QStringList direccionesLan(bool ipv6 = false) {
    QStringList r;
    for (const auto& interfaz : QNetworkInterface::allInterfaces()) {
        const auto banderas = interfaz.flags();
        // Interfaces that are down, not running or loopback are left out: no other computer
        // reaches this one through them.
        if (!banderas.testFlag(QNetworkInterface::IsUp) || !banderas.testFlag(QNetworkInterface::IsRunning) ||
            banderas.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const auto& entrada : interfaz.addressEntries()) {
            const QHostAddress ip = entrada.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol) {
                r << ip.toString();
            } else if (ipv6 && ip.protocol() == QAbstractSocket::IPv6Protocol && !ip.isLinkLocal()) {
                // The brackets separate the address from the port that the callers append after a
                // colon.
                r << QLatin1Char('[') + ip.toString() + QLatin1Char(']');
            }
        }
    }
    // Empty when the computer has no network up; codigo tells the technician so.
    return r;
}

// Where the running server can be reached, as a till types it (the host part): the address it listens on, or, when
// it listens on every interface, each address of this computer on its networks.
QStringList direccionesDeEscucha(const std::string& escuchar) {
    // These values mean "every interface" and are no address a till could type, so the real ones
    // are listed instead.
    if (escuchar == "0.0.0.0" || escuchar.empty()) {
        return direccionesLan();
    }
    if (escuchar == "::") {
        return direccionesLan(true);
    }
    const QString host = QString::fromStdString(escuchar);
    // A colon in the host can only mean an IPv6 address, which needs brackets before a port; an
    // IPv4 address or a name such as "localhost" stays as it is.
    return {host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host};
}

// "127.0.0.1:0", "0.0.0.0", "[::1]:8000", "::".
std::pair<std::string, int> leerEscuchar(const std::string& texto) {
    std::string host = texto;
    std::string puerto;
    if (!texto.empty() && texto.front() == '[') {
        const auto cierre = texto.find(']');
        if (cierre == std::string::npos) {
            throw ErrorUso("dirección no válida: " + texto);
        }
        // In "[::1]:8000" the bracket closes at position 4: the host is the 3 characters from 1,
        // "::1", and the port starts at 6, "8000". After the bracket only a colon may follow.
        host = texto.substr(1, cierre - 1);
        if (cierre + 1 < texto.size()) {
            if (texto[cierre + 1] != ':') {
                throw ErrorUso("dirección no válida: " + texto);
            }
            puerto = texto.substr(cierre + 2);
        }
    } else if (std::count(texto.begin(), texto.end(), ':') == 1) {
        const auto dos = texto.find(':');
        host = texto.substr(0, dos);
        puerto = texto.substr(dos + 1);
    }
    int n = kPuertoPredeterminado;
    // A missing port, or nothing after the colon, leaves the default.
    if (!puerto.empty()) {
        bool ok = false;
        n = QString::fromStdString(puerto).toInt(&ok);
        // 0 is allowed: the system then picks a free port, and servir announces and saves the one
        // that abrir() returns.
        if (!ok || n < 0 || n > 65535) {
            throw ErrorUso("puerto no válido: " + puerto);
        }
    }
    // Reached by ":8000" or "[]", where a port or brackets are given without a host.
    if (host.empty()) {
        throw ErrorUso("dirección no válida: " + texto);
    }
    return {host, n};
}

// The storage the options name; a database used by the cloud serves only the cloud, and the other way round. A shop's
// store is opened only where `crear` made it: elsewhere nothing is written.
std::unique_ptr<Almacen> abrirAlmacen(const std::map<std::string, std::string>& o, bool nube, std::string* datos) {
    // This check has to come before the rest, which already changes things: prepararCarpeta sets
    // permissions and the store is opened for writing. The cloud skips it, because its database is
    // not made by `crear`.
    if (!nube) {
        if (const auto it = o.find("--datos"); it != o.end()) {
            exigirTiendaEnCarpeta(QString::fromStdString(it->second));
        } else {
            exigirTiendaEnPostgres(o.at("--postgres"));
        }
    }
    std::unique_ptr<Almacen> almacen;
    if (const auto it = o.find("--postgres"); it != o.end()) {
        almacen = std::make_unique<AlmacenPostgres>(it->second);
        // A short-lived second connection, used only to describe the database in messages.
        pg::Conexion c(it->second);
        *datos = lugarEnPostgres(c).toStdString();
    } else {
        const QString carpeta = prepararCarpeta(o.at("--datos"));
        almacen = std::make_unique<AlmacenSqlite>(rutaBase(carpeta));
        *datos = rutaBase(carpeta);
    }
    const auto modo = almacen->ajuste("modo");
    // A store without a mode is accepted for either use. With "tienda" saved and the cloud asked
    // for, the comparison is false != true and the store is refused; "nube" saved and a shop asked
    // for is refused likewise.
    if (modo && (*modo == "nube") != nube) {
        throw ErrorEstado(nube ? QStringLiteral("Esta base de datos es de un servidor de tienda, no de la nube.")
                               : QStringLiteral("Esta base de datos es del servicio en la nube: se sirve con --nube y "
                                                "sus códigos salen de las cuentas."));
    }
    return almacen;
}

// Runs the server until a signal stops it. All options are read before the store is opened, so a
// usage error changes nothing; then come the identity, the checks on the data, the listening
// socket, the saved address and the helper threads, and last the blocking call that serves.
int servir(const std::map<std::string, std::string>& o) {
    const bool esNube = o.contains("--nube");
    OpcionesServidor op;
    if (const auto it = o.find("--escuchar"); it != o.end()) {
        std::tie(op.direccion, op.puerto) = leerEscuchar(it->second);
    }
    // The constant is only the default; a larger value from the command line is accepted.
    op.paginaMaxima = entero(o, "--pagina-maxima", 1, kPaginaMaxima);
    // The cloud is served behind a proxy that holds its HTTPS certificate; a shop's server speaks TLS itself.
    const bool conTls = !esNube && !o.contains("--sin-tls");
    op.nubeUrl = direccion(o, "--nube-url", urlNubePredeterminada());
    OpcionesNube opNube;
    if (esNube) {
        opNube.urlPublica = direccion(o, "--url-publica", urlNubePredeterminada());
        opNube.iteraciones = entero(o, "--iteraciones", 1, kIteracionesClave);
        if (const auto it = o.find("--correo-comando"); it != o.end()) {
            opNube.comandoCorreo = it->second;
        }
        if (const auto it = o.find("--correo-remitente"); it != o.end()) {
            // In mails handed over in the style of sendmail -t, a line break in the sender would
            // begin a header line of its own.
            if (it->second.find_first_of("\r\n") != std::string::npos) {
                throw ErrorUso("--correo-remitente es una sola línea");
            }
            opNube.remitente = it->second;
        }
    }

    std::string datos;
    const auto almacen = abrirAlmacen(o, esNube, &datos);
    // From the first start the store belongs to one kind of service, and abrirAlmacen refuses it
    // to the other.
    almacen->guardarAjuste("modo", esNube ? "nube" : "tienda");
    // Stays empty without TLS; the messages further down choose their text by it.
    std::optional<QString> huella;
    if (conTls) {
        op.tls = identidadGuardada(guardaDeIdentidad(o, *almacen), direccionesLan());
        huella = huellaDe(*op.tls);
    }
    if (!esNube) {
        almacen->guardarAjuste("tls", conTls ? "si" : "no"); // how `codigo` tells the tills to write the address
    }
    std::unique_ptr<ServicioNube> nube;
    if (esNube) {
        // The cast holds because main demands --postgres with --nube, and abrirAlmacen then builds
        // an AlmacenPostgres; another type would throw std::bad_cast.
        nube = std::make_unique<ServicioNube>(dynamic_cast<AlmacenPostgres&>(*almacen), opNube);
    } else {
        almacen->tiendaLocal();
    }
    // Done before the server opens, so that no till can be given a series before the data have
    // been checked.
    if (revisarSoporte(*almacen, relojDelSistema())) {
        std::cout << "Los datos de la tienda no son los que este servidor dejó al detenerse (se puso de vuelta una "
                     "copia, se pasaron a otro disco o equipo, o los dejó una versión que no anotaba dónde estaban): "
                     "las cajas que se conecten desde ahora reciben series de folios que ninguna caja pudo haber "
                     "recibido antes."
                  << std::endl;
    }
    // Declared after the store and the cloud service that it is given, and so destroyed before
    // them.
    ServidorTienda servidor(*almacen, op, nube.get());
    // The port really in use, which differs from the one asked for when that was 0.
    const int puerto = servidor.abrir();
    // Where `codigo` tells the tills to go.
    almacen->guardarAjuste("escuchar", op.direccion);
    // Address and port are saved only once the server has opened, so a start that throws there
    // leaves `codigo` with the earlier ones.
    almacen->guardarAjuste("puerto", std::to_string(puerto));

    if (esNube) {
        std::cout << "Servicio en la nube en marcha. Datos: " << datos << "\n";
    } else {
        std::cout << "Servidor de la tienda en marcha. Datos: " << datos << "\n";
    }
    std::cout << "Escuchando en " << op.direccion << ":" << puerto << std::endl;
    if (!esNube) {
        for (const auto& ip : direccionesDeEscucha(op.direccion)) {
            std::cout << "Las cajas se conectan a " << (conTls ? "https://" : "http://") << ip.toStdString() << ":"
                      << puerto << "\n";
        }
    }
    if (huella) {
        std::cout << "Huella del certificado (SHA-256): " << huella->toStdString() << "\n";
    } else if (!esNube) {
        std::cout << "Sin TLS: lo que va y viene entre las cajas y este servidor viaja sin cifrar por la red."
                  << "\n";
    }
    if (!esNube) {
        std::cout << "Para conectar una caja: " << ordenDeTecnico(QStringLiteral("codigo"), o).toStdString()
                  << std::endl;
    } else if (opNube.comandoCorreo.empty()) {
        std::cout << "Sin --correo-comando: los correos de las cuentas esperan en la base de datos." << std::endl;
    }

    // Until here a signal ends the process at once; from here on it only sets g_terminar and the
    // watcher thread does the stopping.
    std::signal(SIGINT, alRecibirSenal);
    std::signal(SIGTERM, alRecibirSenal);
    // Tells both threads to finish. They hold references to local variables of this function, so
    // they have to be joined before it returns.
    std::atomic<bool> terminado{false};
    std::thread vigia([&servidor, &terminado] {
        while (!terminado) {
            // Asked again every 100 ms: a signal that arrives before atender() is serving stays in
            // g_terminar and takes effect in a later round.
            if (g_terminar && servidor.enMarcha()) {
                servidor.detener();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The mails of the accounts go out within a couple of seconds of being queued.
    std::thread cartero;
    if (nube) {
        cartero = std::thread([&nube, &terminado] {
            int espera = 0;
            while (!terminado) {
                // The counter starts at 0, so the first round sends at once. Set to 20 after each
                // try, it lets 20 rounds pass and sends in the next, about 2.1 s later; the short
                // sleeps let the thread notice the end quickly.
                if (espera-- <= 0) {
                    try {
                        nube->enviarCorreos();
                    } catch (const std::exception&) {
                        // Caught inside the loop because an exception that leaves a thread's
                        // function ends the whole process. The next try comes after the usual
                        // wait.
                        std::cerr << "no se pudieron enviar los correos; se reintenta" << std::endl;
                    }
                    espera = 20;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // Blocks this thread until the watcher calls detener().
    servidor.atender();
    // Has to be set before the joins, which would otherwise wait for loops that never end.
    terminado = true;
    vigia.join();
    // A shop's server never started this thread, and joining a thread object without a thread
    // throws.
    if (cartero.joinable()) {
        cartero.join();
    }
    std::cout << "Servidor detenido." << std::endl;
    return 0;
}

// The store of a shop's server that `crear` made where the options say; refused, with nothing written, where none is.
std::unique_ptr<Almacen> abrirTiendaHecha(const std::map<std::string, std::string>& o, qint64* tienda) {
    std::string datos;
    // Passing false both demands a store that `crear` made and refuses the cloud's database. The
    // description of the place is not needed by these commands.
    auto almacen = abrirAlmacen(o, false, &datos);
    *tienda = almacen->tiendaLocal();
    return almacen;
}

// A new installation's store, with its key and certificate: the one way a store is made.
int crear(const std::map<std::string, std::string>& o) {
    const bool sinCopia = o.contains("--sin-copia");
    std::unique_ptr<Almacen> almacen;
    std::string donde;
    if (const auto it = o.find("--datos"); it != o.end()) {
        almacen = crearTiendaEnCarpeta(QString::fromStdString(it->second), direccionesLan(), sinCopia);
        donde = "la carpeta " + QDir(QString::fromStdString(it->second)).absolutePath().toStdString();
    } else {
        almacen = crearTiendaEnPostgres(o.at("--postgres"), direccionesLan(), sinCopia);
        // Opened after the store has been made, only to name the database in the message.
        pg::Conexion c(o.at("--postgres"));
        donde = lugarEnPostgres(c).toStdString();
    }
    const QString huella = huellaDe(identidadGuardada(guardaDeIdentidad(o, *almacen), {})); // the one `crear` made
    std::cout << "Tienda nueva creada en " << donde << ", con su clave y su certificado.\n";
    std::cout << "Huella del certificado (SHA-256): " << huella.toStdString() << "\n";
    if (sinCopia) {
        std::cout << "Es la tienda de una que se perdió sin copia: conecta primero, con «Volver a conectar» y un "
                     "código de «codigo», cada caja que vendía con la perdida; le suben lo que tienen de ella. Una "
                     "caja nueva se conecta después de al menos una de ellas.\n";
    }
    std::cout << "Arráncala con su unidad de systemd (o con «"
              << ordenDeTecnico(QStringLiteral("servir"), o).toStdString() << "»)." << std::endl;
    return 0;
}

// Prints what a technician types into a till. It does not talk to the running server: address,
// port and use of TLS are the ones servir saved in the store, with defaults where it has not saved
// any.
int codigo(const std::map<std::string, std::string>& o) {
    qint64 tienda = 0;
    const auto almacen = abrirTiendaHecha(o, &tienda);
    const std::string puerto = almacen->ajuste("puerto").value_or(std::to_string(kPuertoPredeterminado));
    // As the server last served (TLS unless it was started with --sin-tls); the identity is the one it serves with,
    // made by `servir`: a new one here would be a certificate that no server serves.
    const bool conTls = almacen->ajuste("tls").value_or("si") == "si";
    std::optional<QString> huella;
    if (conTls) {
        GuardaIdentidad guarda = guardaDeIdentidad(o, *almacen);
        // Replaces the saving step, so that having to make a new identity ends the command with
        // this message instead of storing a certificate.
        guarda.guardar = [](const char*, const std::string&) {
            throw ErrorEstado(QStringLiteral("El servidor de la tienda aún no tiene su certificado: arráncalo con "
                                             "«quorvel_servidor servir» y vuelve a pedir el código."));
        };
        huella = huellaDe(identidadGuardada(guarda, direccionesLan()));
    }
    // Made only after the identity has been read, so a failure there leaves no unused code behind.
    const std::string c = crearCodigo(*almacen, tienda, relojDelSistema());

    std::cout << "Código para conectar una caja\n";
    std::cout << "En una caja nueva, en el primer paso, toca «¿Tu negocio ya tiene servidor? Conectar esta caja»; en "
                 "una caja que ya vende, abre «Más» › «Configuración» › «Servidor (varias cajas)». Escribe:\n";
    const std::string escuchar = almacen->ajuste("escuchar").value_or("0.0.0.0");
    const QStringList direcciones = direccionesDeEscucha(escuchar);
    // The code is still shown below: it stays valid while the computer is being connected to the
    // network.
    if (direcciones.isEmpty()) {
        std::cout << "  Dirección del servidor: no se encontró una red local en esta computadora; conéctala a la red "
                     "de la tienda.\n";
    }
    for (const auto& ip : direcciones) {
        std::cout << "  Dirección del servidor: " << (conTls ? "https://" : "http://") << ip.toStdString() << ":"
                  << puerto << "\n";
    }
    std::cout << "  Código de vinculación: " << c << "\n";
    if (huella) {
        std::cout << "Huella del certificado (SHA-256): " << huella->toStdString() << "\n";
        std::cout << "La caja la guarda al conectarse y desde entonces solo habla con este servidor.\n";
    }
    std::cout << "El código vale 24 horas y sirve para una sola caja." << std::endl;
    // "localhost" is compared as text because it is a name, and QHostAddress recognises only
    // numeric addresses as loopback.
    if (const QHostAddress ip(QString::fromStdString(escuchar)); ip.isLoopback() || escuchar == "localhost") {
        std::cout << "El servidor escucha solo en esta computadora: las cajas de otras computadoras no lo alcanzan. "
                     "Para la red de la tienda, arráncalo con --escuchar 0.0.0.0."
                  << std::endl;
    }
    return 0;
}

// A time as the technician reads it: local, to the second.
std::string horaLocal(Instante t) {
    return fechaHoraLocal(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Prints the connected tills as a table: all rows are built first, the widths of the columns are
// measured over them, and only then are they written.
int cajas(const std::map<std::string, std::string>& o) {
    qint64 tienda = 0;
    const auto almacen = abrirTiendaHecha(o, &tienda);
    const auto lista = cajasVinculadas(*almacen, tienda);
    if (lista.empty()) {
        std::cout << "Ninguna caja está conectada a esta tienda." << std::endl;
        return 0;
    }
    // The headings are the first row, so they count towards the widths like the data.
    std::vector<std::array<QString, 4>> filas{{QStringLiteral("Serie"), QStringLiteral("Nombre"),
                                               QStringLiteral("Dirección"), QStringLiteral("Última solicitud")}};
    for (const auto& c : lista) {
        // What the tills sent is written as the log writes it: a name with an escape sequence never reaches the
        // technician's terminal as one.
        const auto texto = [](const std::string& t) { return QString::fromStdString(sinControles(t)); };
        // A till that has sent nothing yet has no address or time of its last request: it shows
        // "-" and the moment it was connected.
        filas.push_back({texto(c.serie), texto(c.nombre), c.vistaDesde ? texto(*c.vistaDesde) : QStringLiteral("-"),
                         c.vistaEn ? QString::fromStdString(horaLocal(*c.vistaEn))
                                   : QStringLiteral("ninguna desde que se conectó el ") +
                                         QString::fromStdString(horaLocal(c.vinculadaEn))});
    }
    // Three widths for four columns: the last one is not padded, which avoids blanks at the end of
    // the line.
    std::array<qsizetype, 3> anchos{};
    for (const auto& f : filas) {
        for (size_t i = 0; i < anchos.size(); ++i) {
            // Measured on QString, where "ó" counts as one; in UTF-8 it takes two bytes and the
            // columns would shift.
            anchos[i] = std::max(anchos[i], f[i].size());
        }
    }
    for (const auto& f : filas) {
        QString linea;
        for (size_t i = 0; i < anchos.size(); ++i) {
            // Two blanks separate the columns: if "Serie" is the widest text of its column, each
            // cell there takes 5 + 2 = 7 characters.
            linea += f[i].leftJustified(anchos[i] + 2);
        }
        std::cout << (linea + f[3]).toStdString() << "\n";
    }
    std::cout << std::flush;
    return 0;
}

int quitarCaja(const std::map<std::string, std::string>& o, const std::string& serie) {
    qint64 tienda = 0;
    const auto almacen = abrirTiendaHecha(o, &tienda);
    const CajaQuitada q = quitarCajaPorSerie(*almacen, tienda, serie, relojDelSistema());
    // The name came from a till, so its control characters are removed before it reaches the
    // terminal.
    const std::string cual = "«" + sinControles(q.caja.nombre) + "» (serie " + sinControles(q.caja.serie) + ")";
    // Repeating the command is no error: it tells since when the till has been disconnected and
    // also ends with 0. The date read here has to be set whenever yaEstaba is true.
    if (q.yaEstaba) {
        std::cout << "La caja " << cual << " ya estaba desconectada desde el " << horaLocal(*q.caja.quitadaEn) << "."
                  << std::endl;
        return 0;
    }
    std::cout << "La caja " << cual << " quedó desconectada de esta tienda: su próxima solicitud recibe «El servidor "
              << "ya no reconoce este equipo» y su serie no se da a otra caja. Si aparece, se vuelve a conectar con un "
              << "código nuevo." << std::endl;
    return 0;
}

} // namespace

// Prepares the process, answers a request for help, reads the options, checks them against the
// command and runs it. The exit code is 0 when done, 1 when the command failed and 2 for a mistake
// in the command line.
int main(int argc, char** argv) {
#ifndef _WIN32
    // Set before any file is created, since it affects only new ones: a file asked for with 0666
    // gets 0600.
    umask(077); // the database, its log and its shared memory: owner only
    // Every till's socket is a file: as many as the system lets this process have.
    if (rlimit archivos{}; getrlimit(RLIMIT_NOFILE, &archivos) == 0 && archivos.rlim_cur < archivos.rlim_max) {
        // A process may raise its soft limit up to the hard one without special rights.
        archivos.rlim_cur = archivos.rlim_max;
        setrlimit(RLIMIT_NOFILE, &archivos);
    }
    // A mail command that stops reading its input must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        if (argc < 2) {
            throw ErrorUso("falta la orden");
        }
        const std::string orden = argv[1];
        // Asking for help anywhere on the line prints the usage, and nothing else.
        for (int i = 1; i < argc; ++i) {
            // Looked for before the options are read, because opciones would refuse "-h" as a bare
            // word and "--help" without a value.
            const std::string a = argv[i];
            if (a == "--ayuda" || a == "-h" || a == "--help") {
                std::cout << kUso;
                return 0;
            }
        }
        std::optional<std::string> serie;
        // Only quitar-caja accepts a bare word; for the other commands it is a usage error.
        const auto o = opciones(argc, argv, orden == "quitar-caja" ? &serie : nullptr);
        // Equal means both or neither. The functions called below rely on this check when they
        // read --postgres with at().
        if (o.contains("--datos") == o.contains("--postgres")) {
            throw ErrorUso("indica --datos CARPETA o --postgres CONEXION (uno de los dos)");
        }
        if (orden == "servir") {
            // opciones accepts any name, so this set is what catches a misspelt one. --sin-copia
            // is missing because it belongs to `crear`.
            static const std::set<std::string> validas{
                "--datos",       "--postgres",    "--escuchar",       "--pagina-maxima",    "--nube-url", "--nube",
                "--url-publica", "--iteraciones", "--correo-comando", "--correo-remitente", "--sin-tls"};
            static const std::set<std::string> soloNube{"--url-publica", "--iteraciones", "--correo-comando",
                                                        "--correo-remitente"};
            for (const auto& [nombre, valor] : o) {
                if (!validas.contains(nombre)) {
                    throw ErrorUso("opción desconocida: " + nombre);
                }
                // Refused rather than ignored, so that nobody believes a cloud option is at work
                // in a shop's server.
                if (soloNube.contains(nombre) && !o.contains("--nube")) {
                    throw ErrorUso(nombre + " es del servicio en la nube (--nube)");
                }
            }
            if (o.contains("--nube") && !o.contains("--postgres")) {
                throw ErrorUso("el servicio en la nube guarda sus datos en PostgreSQL: --nube necesita --postgres");
            }
            if (o.contains("--nube") && o.contains("--nube-url")) {
                throw ErrorUso("--nube-url es de un servidor de tienda");
            }
            if (o.contains("--nube") && o.contains("--sin-tls")) {
                throw ErrorUso("--sin-tls es de un servidor de tienda: la nube atiende sin TLS detrás de su proxy");
            }
            return servir(o);
        }
        if (orden == "crear" || orden == "codigo" || orden == "cajas" || orden == "quitar-caja") {
            // One of the options is always the place of the store, so counting is enough: "codigo
            // --datos tienda --nube" has 2 where 1 is allowed. Only `crear` may have 2, and only
            // if the other is --sin-copia.
            if (o.size() != (orden == "crear" && o.contains("--sin-copia") ? 2u : 1u)) {
                throw ErrorUso(orden + " solo lleva --datos CARPETA o --postgres CONEXION" +
                               (orden == "crear" ? " (y --sin-copia)" : ""));
            }
            if (orden == "crear") {
                return crear(o);
            }
            if (orden == "codigo") {
                return codigo(o);
            }
            if (orden == "cajas") {
                return cajas(o);
            }
            // Without a bare word on the line, opciones left this empty.
            if (!serie) {
                throw ErrorUso("falta la serie de la caja que se quita (la muestra «quorvel_servidor cajas»)");
            }
            return quitarCaja(o, *serie);
        }
        throw ErrorUso("orden desconocida: " + orden);
    } catch (const ErrorUso& e) {
        // This handler has to stand before the one for std::exception, from which ErrorUso also
        // derives; otherwise the usage would not be printed and the code would be 1.
        std::cerr << "quorvel_servidor: " << e.what() << "\n" << kUso;
        return 2;
    } catch (const Error& e) {
        // These errors carry their text as a QString meant for the technician, so it is printed
        // without the usage.
        std::cerr << "quorvel_servidor: " << e.mensaje().toStdString() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "quorvel_servidor: " << e.what() << std::endl;
        return 1;
    }
}
