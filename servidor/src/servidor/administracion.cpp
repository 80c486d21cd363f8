#include "servidor/administracion.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"
#include "servidor/almacen_postgres.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/formato.h"
#include "servidor/postgres.h"
#include "servidor/sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pos::servidor {

namespace {

constexpr const char* kArchivo = "servidor.sqlite";

// What a place for a shop's store holds.
enum class Contenido {
    nada,   // no folder, an empty one, a database schema without tables
    tienda, // a shop's store
    nube,   // the cloud's database (PostgreSQL)
    otro,   // files or tables, and no store among them
};

// Whether the file holds a store, read without writing anything beside it; a file that is not a database of ours
// holds none.
bool archivoConTienda(const QString& ruta) {
    try {
        sql::Conexion c(ruta.toStdString(), sql::Conexion::SoloLectura{});
        auto q = c.consulta("SELECT EXISTS (SELECT 1 FROM tiendas)");
        return q.siguiente() && q.entero(0) != 0;
    } catch (const Error&) {
        return false;
    }
}

// A folder (or the file in it) that the user running the command cannot read: the store may be there, and nothing
// can tell.
[[noreturn]] void sinAcceso(const QString& ruta) {
    throw ErrorEstado(QStringLiteral("El usuario que corre esta orden no puede leer %1 y no se hizo nada: córrela como "
                                     "el usuario del servidor (por ejemplo «sudo -u quorvel quorvel_servidor …»).")
                          .arg(ruta));
}

Contenido contenidoDeCarpeta(const QString& ruta) {
    const QFileInfo carpeta(ruta);
    if (!carpeta.exists()) {
        // Missing, or behind a folder this user cannot enter.
        for (QFileInfo arriba(carpeta.absolutePath()); !arriba.isRoot(); arriba = QFileInfo(arriba.absolutePath())) {
            if (arriba.exists()) {
                if (arriba.isDir() && !arriba.isExecutable()) {
                    sinAcceso(ruta);
                }
                break;
            }
        }
        return Contenido::nada;
    }
    if (!carpeta.isDir()) {
        return Contenido::otro;
    }
    if (!carpeta.isReadable() || !carpeta.isExecutable()) {
        sinAcceso(ruta);
    }
    const QFileInfo archivo(QDir(ruta).filePath(QLatin1String(kArchivo)));
    if (archivo.exists() && (!archivo.isReadable() || !archivo.isWritable())) {
        sinAcceso(archivo.filePath());
    }
    if (archivo.isFile() && archivoConTienda(archivo.filePath())) {
        return Contenido::tienda;
    }
    return QDir(ruta).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ? Contenido::nada
                                                                                                     : Contenido::otro;
}

Contenido contenidoDePostgres(pg::Conexion& c) {
    const auto r = c.consulta(
        "SELECT to_regclass('ajustes') IS NOT NULL, to_regclass('tiendas') IS NOT NULL, (SELECT count(*) FROM "
        "pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace WHERE n.nspname = current_schema() AND k.relkind "
        "IN ('r', 'p', 'v', 'm', 'f'))");
    if (r.entero(0, 0) != 0 && !c.consulta("SELECT 1 FROM ajustes WHERE clave = 'modo' AND valor = 'nube'").vacio()) {
        return Contenido::nube;
    }
    if (r.entero(0, 1) != 0 && !c.consulta("SELECT 1 FROM tiendas LIMIT 1").vacio()) {
        return Contenido::tienda;
    }
    return r.entero(0, 2) == 0 ? Contenido::nada : Contenido::otro;
}

// Where no store is, both ways forward: a new installation makes its store, a restore puts its copy there first.
QString sinTienda(const QString& donde, const QString& crear, const QString& copia) {
    return QStringLiteral("En %1 no hay ninguna tienda y no se creó nada: si es una instalación nueva, haz su tienda "
                          "con %2; si estás restaurando, primero %3 la copia de respaldo.")
        .arg(donde, crear, copia);
}

std::string normalizarSerie(const std::string& serie) {
    return QString::fromStdString(serie).trimmed().toUpper().toStdString();
}

} // namespace

void exigirTiendaEnCarpeta(const QString& carpeta) {
    const QString ruta = QDir(carpeta).absolutePath();
    if (contenidoDeCarpeta(ruta) != Contenido::tienda) {
        throw ErrorEstado(sinTienda(QStringLiteral("la carpeta ") + ruta,
                                    QStringLiteral("«quorvel_servidor crear --datos %1»").arg(ruta),
                                    QStringLiteral("pon en esa carpeta")));
    }
}

void exigirTiendaEnPostgres(const std::string& conninfo) {
    pg::Conexion c(conninfo);
    if (const Contenido hay = contenidoDePostgres(c); hay != Contenido::tienda && hay != Contenido::nube) {
        throw ErrorEstado(sinTienda(lugarEnPostgres(c),
                                    QStringLiteral("«quorvel_servidor crear --postgres» y la misma conexión"),
                                    QStringLiteral("carga en esa base")));
    }
}

std::unique_ptr<Almacen> crearTiendaEnCarpeta(const QString& carpeta, const QStringList& nombres) {
    const QString ruta = QDir(carpeta).absolutePath();
    switch (contenidoDeCarpeta(ruta)) {
    case Contenido::tienda:
        throw ErrorEstado(
            QStringLiteral("En la carpeta %1 ya hay una tienda y no se cambió nada: «crear» solo hace una "
                           "tienda donde no hay ninguna; esta se sirve con «quorvel_servidor servir "
                           "--datos %1».")
                .arg(ruta));
    case Contenido::nube:
    case Contenido::otro:
        throw ErrorEstado(
            QStringLiteral(
                "%1 no es una carpeta vacía ni guarda una tienda, y no se cambió nada: «crear» hace la tienda "
                "en una carpeta vacía o que aún no existe; elige otra o saca de ahí lo que tiene.")
                .arg(ruta));
    case Contenido::nada:
        break;
    }
    if (!db::crearCarpetaPrivada(ruta)) {
        throw ErrorEstado(QStringLiteral("No se pudo crear la carpeta %1.").arg(ruta));
    }
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto almacen = std::make_unique<AlmacenSqlite>(QDir(ruta).filePath(QLatin1String(kArchivo)).toStdString());
    almacen->crearTiendaLocal();
    almacen->guardarAjuste("modo", "tienda");
    identidadGuardada(guardaEnCarpeta(ruta), nombres);
    return almacen;
}

std::unique_ptr<Almacen> crearTiendaEnPostgres(const std::string& conninfo, const QStringList& nombres) {
    {
        pg::Conexion c(conninfo);
        switch (contenidoDePostgres(c)) {
        case Contenido::tienda:
            throw ErrorEstado(
                QStringLiteral("En %1 ya hay una tienda y no se cambió nada: «crear» solo hace una tienda "
                               "donde no hay ninguna; esta se sirve con «quorvel_servidor servir "
                               "--postgres» y la misma conexión.")
                    .arg(lugarEnPostgres(c)));
        case Contenido::nube:
            throw ErrorEstado(QStringLiteral("En %1 está el servicio en la nube y no se cambió nada: «crear» hace la "
                                             "tienda de un servidor de tienda en una base vacía, como la que deja "
                                             "«createdb»; usa otra.")
                                  .arg(lugarEnPostgres(c)));
        case Contenido::otro:
            throw ErrorEstado(QStringLiteral("En %1 hay tablas y ninguna tienda, y no se cambió nada: «crear» hace la "
                                             "tienda en una base vacía, como la que deja «createdb»; usa otra.")
                                  .arg(lugarEnPostgres(c)));
        case Contenido::nada:
            break;
        }
    }
    auto almacen = std::make_unique<AlmacenPostgres>(conninfo);
    almacen->crearTiendaLocal();
    almacen->guardarAjuste("modo", "tienda");
    identidadGuardada(guardaEnAjustes(*almacen), nombres);
    return almacen;
}

std::vector<CajaVinculada> cajasVinculadas(Almacen& almacen, qint64 tienda) {
    auto t = almacen.leer(tienda);
    auto cajas = t->cajas();
    t->confirmar();
    std::erase_if(cajas, [](const CajaVinculada& c) { return c.quitadaEn.has_value(); });
    return cajas;
}

CajaQuitada quitarCajaPorSerie(Almacen& almacen, qint64 tienda, const std::string& serie, Instante ahora) {
    const std::string buscada = normalizarSerie(serie);
    auto t = almacen.escribir(tienda);
    const auto cajas = t->cajas();
    const auto it =
        std::find_if(cajas.begin(), cajas.end(), [&](const CajaVinculada& c) { return c.serie == buscada; });
    if (buscada.empty() || it == cajas.end()) {
        throw ErrorEstado(QStringLiteral("Esta tienda no tiene una caja con la serie «%1»: «quorvel_servidor cajas» "
                                         "las muestra.")
                              .arg(QString::fromStdString(buscada)));
    }
    if (it->quitadaEn) {
        return {*it, true};
    }
    // A token nobody holds: the till's own stops working, and its row keeps the series taken.
    t->quitarCaja(it->id, huella(nuevoToken()), ahora);
    t->confirmar();
    CajaQuitada r{*it, false};
    r.caja.quitadaEn = ahora;
    return r;
}

} // namespace pos::servidor
