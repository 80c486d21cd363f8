// quorvel_servidor: the store server of a shop, run on one computer of the shop's network.
//   quorvel_servidor servir --datos CARPETA [--escuchar DIRECCION[:PUERTO]] [--pagina-maxima N]
//   quorvel_servidor codigo --datos CARPETA

#include "dominio/errores.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/credenciales.h"
#include "servidor/servidor_http.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace pos;
using namespace pos::servidor;

namespace {

const char* const kUso =
    "Uso:\n"
    "  quorvel_servidor servir --datos CARPETA [--escuchar DIRECCION[:PUERTO]] [--pagina-maxima N]\n"
    "      Atiende a las cajas de la tienda (puerto 8000 si no se indica otro).\n"
    "  quorvel_servidor codigo --datos CARPETA\n"
    "      Muestra la dirección del servidor y un código nuevo para conectar una caja.\n";

std::atomic<bool> g_terminar{false};

extern "C" void alRecibirSenal(int) {
    g_terminar = true;
}

struct ErrorUso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--opcion valor" pairs after the command.
std::map<std::string, std::string> opciones(int argc, char** argv) {
    std::map<std::string, std::string> r;
    for (int i = 2; i < argc; i += 2) {
        const std::string nombre = argv[i];
        if (nombre.rfind("--", 0) != 0 || i + 1 >= argc) {
            throw ErrorUso("opción incompleta o desconocida: " + nombre);
        }
        r[nombre] = argv[i + 1];
    }
    return r;
}

// The data folder, made when missing and kept to its owner: it holds every sale of the shop.
QString prepararCarpeta(const std::string& datos) {
    const QString carpeta = QDir(QString::fromStdString(datos)).absolutePath();
    if (!QDir().mkpath(carpeta)) {
        throw ErrorEstado(QStringLiteral("No se pudo crear la carpeta de datos ") + carpeta);
    }
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return carpeta;
}

std::string rutaBase(const QString& carpeta) {
    return QDir(carpeta).filePath(QStringLiteral("servidor.sqlite")).toStdString();
}

// The IPv4 addresses of this computer on its networks, where the tills find it.
QStringList direccionesLan() {
    QStringList r;
    for (const auto& interfaz : QNetworkInterface::allInterfaces()) {
        const auto banderas = interfaz.flags();
        if (!banderas.testFlag(QNetworkInterface::IsUp) || !banderas.testFlag(QNetworkInterface::IsRunning) ||
            banderas.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const auto& entrada : interfaz.addressEntries()) {
            if (entrada.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                r << entrada.ip().toString();
            }
        }
    }
    return r;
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
    if (!puerto.empty()) {
        bool ok = false;
        n = QString::fromStdString(puerto).toInt(&ok);
        if (!ok || n < 0 || n > 65535) {
            throw ErrorUso("puerto no válido: " + puerto);
        }
    }
    if (host.empty()) {
        throw ErrorUso("dirección no válida: " + texto);
    }
    return {host, n};
}

int servir(const std::map<std::string, std::string>& o) {
    OpcionesServidor op;
    if (const auto it = o.find("--escuchar"); it != o.end()) {
        std::tie(op.direccion, op.puerto) = leerEscuchar(it->second);
    }
    if (const auto it = o.find("--pagina-maxima"); it != o.end()) {
        bool ok = false;
        op.paginaMaxima = QString::fromStdString(it->second).toInt(&ok);
        if (!ok || op.paginaMaxima < 1) {
            throw ErrorUso("--pagina-maxima debe ser un número entero desde 1");
        }
    }
    const QString carpeta = prepararCarpeta(o.at("--datos"));
    AlmacenSqlite almacen(rutaBase(carpeta));
    almacen.tiendaLocal();
    ServidorTienda servidor(almacen, op);
    const int puerto = servidor.abrir();
    almacen.guardarAjuste("puerto", std::to_string(puerto));

    std::cout << "Servidor de la tienda en marcha. Datos: " << rutaBase(carpeta) << "\n";
    std::cout << "Escuchando en " << op.direccion << ":" << puerto << std::endl;
    if (op.direccion == "0.0.0.0" || op.direccion == "::") {
        for (const auto& ip : direccionesLan()) {
            std::cout << "Las cajas se conectan a " << ip.toStdString() << ":" << puerto << "\n";
        }
    }
    std::cout << "Para conectar una caja: quorvel_servidor codigo --datos " << carpeta.toStdString() << std::endl;

    std::signal(SIGINT, alRecibirSenal);
    std::signal(SIGTERM, alRecibirSenal);
    std::atomic<bool> terminado{false};
    std::thread vigia([&servidor, &terminado] {
        while (!terminado) {
            if (g_terminar && servidor.enMarcha()) {
                servidor.detener();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    servidor.atender();
    terminado = true;
    vigia.join();
    std::cout << "Servidor detenido." << std::endl;
    return 0;
}

int codigo(const std::map<std::string, std::string>& o) {
    const QString carpeta = prepararCarpeta(o.at("--datos"));
    AlmacenSqlite almacen(rutaBase(carpeta));
    const qint64 tienda = almacen.tiendaLocal();
    const std::string puerto = almacen.ajuste("puerto").value_or(std::to_string(kPuertoPredeterminado));
    const std::string c = crearCodigo(almacen, tienda, relojDelSistema());

    std::cout << "Generar código para una caja\n";
    std::cout << "En la caja, abre «Conectar a un servidor» y escribe:\n";
    const QStringList direcciones = direccionesLan();
    if (direcciones.isEmpty()) {
        std::cout << "  Dirección del servidor: no se encontró una red local en esta computadora; conéctala a la red "
                     "de la tienda.\n";
    }
    for (const auto& ip : direcciones) {
        std::cout << "  Dirección del servidor: " << ip.toStdString() << ":" << puerto << "\n";
    }
    std::cout << "  Código de vinculación: " << c << "\n";
    std::cout << "El código vale 24 horas y sirve para una sola caja." << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    umask(077); // the database, its log and its shared memory: owner only
#endif
    try {
        if (argc < 2) {
            throw ErrorUso("falta la orden");
        }
        const std::string orden = argv[1];
        if (orden == "--ayuda" || orden == "-h" || orden == "--help") {
            std::cout << kUso;
            return 0;
        }
        const auto o = opciones(argc, argv);
        if (!o.contains("--datos")) {
            throw ErrorUso("falta --datos CARPETA");
        }
        if (orden == "servir") {
            for (const auto& [nombre, valor] : o) {
                if (nombre != "--datos" && nombre != "--escuchar" && nombre != "--pagina-maxima") {
                    throw ErrorUso("opción desconocida: " + nombre);
                }
            }
            return servir(o);
        }
        if (orden == "codigo") {
            if (o.size() != 1) {
                throw ErrorUso("codigo solo lleva --datos CARPETA");
            }
            return codigo(o);
        }
        throw ErrorUso("orden desconocida: " + orden);
    } catch (const ErrorUso& e) {
        std::cerr << "quorvel_servidor: " << e.what() << "\n" << kUso;
        return 2;
    } catch (const Error& e) {
        std::cerr << "quorvel_servidor: " << e.mensaje().toStdString() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "quorvel_servidor: " << e.what() << std::endl;
        return 1;
    }
}
