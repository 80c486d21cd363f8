#include "servidor/administracion.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"
#include "servicios/archivos.h"
#include "servidor/almacen_postgres.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/formato.h"
#include "servidor/postgres.h"
#include "servidor/series.h"
#include "servidor/sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace pos::servidor {

namespace {

constexpr const char* kArchivo = "servidor.sqlite";
// Where `crear` makes the file before it puts it in its place, whole.
constexpr const char* kArchivoNuevo = "servidor.sqlite.nueva";

// What a place for a shop's store holds.
enum class Contenido {
    nada,    // no folder, an empty one, a database schema without tables
    aMedias, // what a `crear` cut short left: the server's files or tables, and no store, till or row in them
    tienda,  // a shop's store
    nube,    // the cloud's database (PostgreSQL)
    otro,    // files or tables, and no store among them
};

// The tables of the server (both backends; the cloud's own too), and those of them that hold a store's data.
const std::vector<std::string> kTablasDelServidor{"esquema",        "ajustes",  "cuentas",           "tiendas",
                                                  "dispositivos",   "codigos",  "registros",         "referencias",
                                                  "apartados",      "sesiones", "intentos_fallidos", "enlaces",
                                                  "codigos_cuenta", "correos",  "equipos_cajas",     "series_usadas"};
const std::vector<std::string> kTablasConDatos{"tiendas",     "dispositivos", "codigos",       "registros",
                                               "referencias", "apartados",    "series_usadas", "cuentas"};

// What a database file holds: a store; the server's tables (or none) without a store or any of its data; or other.
Contenido contenidoDeArchivo(const QString& ruta) {
    try {
        sql::Conexion c(ruta.toStdString(), sql::Conexion::SoloLectura{});
        std::set<std::string> tablas;
        {
            auto q = c.consulta("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE "
                                "'sqlite\\_%' ESCAPE '\\'");
            while (q.siguiente()) {
                tablas.insert(q.texto(0));
            }
        }
        if (tablas.contains("tiendas") && c.consulta("SELECT 1 FROM tiendas LIMIT 1").siguiente()) {
            return Contenido::tienda;
        }
        for (const auto& t : tablas) {
            if (std::find(kTablasDelServidor.begin(), kTablasDelServidor.end(), t) == kTablasDelServidor.end()) {
                return Contenido::otro;
            }
        }
        for (const auto& t : kTablasConDatos) {
            if (tablas.contains(t) && c.consulta(("SELECT 1 FROM " + t + " LIMIT 1").c_str()).siguiente()) {
                return Contenido::otro;
            }
        }
        return Contenido::aMedias;
    } catch (const Error&) {
        return Contenido::otro; // not a database of ours: never taken
    }
}

// Whether a file of the folder is one that `crear` makes (the file, made aside first, with SQLite's own beside it; the
// key and the certificate).
bool archivoDeCrear(const QString& nombre) {
    for (const char* base : {kArchivo, kArchivoNuevo}) {
        for (const char* sufijo : {"", "-wal", "-shm", "-journal"}) {
            if (nombre == QLatin1String(base) + QLatin1String(sufijo)) {
                return true;
            }
        }
    }
    return nombre == QLatin1String("clave.pem") || nombre == QLatin1String("certificado.pem");
}

// The user a path belongs to, as `runuser -u` takes it: the owner of the path, or of the nearest folder above it that
// exists, unless that is root (a folder made by root is no user's): then the user running this.
QString usuarioDe(const QString& ruta) {
    for (QFileInfo f(ruta);; f = QFileInfo(f.absolutePath())) {
        if (f.exists()) {
            if (f.ownerId() != 0 && !f.owner().isEmpty()) {
                return f.owner();
            }
            break;
        }
        if (f.isRoot()) {
            break;
        }
    }
    const passwd* yo = getpwuid(geteuid());
    return yo ? QString::fromLocal8Bit(yo->pw_name) : QStringLiteral("quorvel");
}

// A text as one word of a shell line: in double quotes, or in single quotes when it holds what double quotes expand.
QString palabraDeShell(const QString& texto) {
    if (!texto.contains(QRegularExpression(QStringLiteral("[\"$`\\\\!]")))) {
        return QLatin1Char('"') + texto + QLatin1Char('"');
    }
    QString r = texto;
    return QLatin1Char('\'') + r.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// A text as one word of a shell line, in quotes only when it needs them.
QString palabraSimple(const QString& texto) {
    return texto.isEmpty() || texto.contains(QRegularExpression(QStringLiteral("[^\\w/.,:+@%=-]")))
               ? palabraDeShell(texto)
               : texto;
}

// A folder (or the file in it) that the user running this command cannot read: the store may be there, and nothing
// can tell.
[[noreturn]] void sinAcceso(const QString& ruta) {
    throw ErrorEstado(QStringLiteral("El usuario que corre esta orden no puede leer %1 y no se hizo nada: córrela como "
                                     "el usuario del servidor, «runuser -u %2 -- quorvel_servidor …».")
                          .arg(ruta, usuarioDe(ruta)));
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
    const Contenido delArchivo = archivo.isFile() ? contenidoDeArchivo(archivo.filePath()) : Contenido::aMedias;
    if (delArchivo == Contenido::tienda) {
        return Contenido::tienda;
    }
    const QStringList todo =
        QDir(ruta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (todo.isEmpty()) {
        return Contenido::nada;
    }
    const bool deCrear = std::all_of(todo.begin(), todo.end(), [&](const QString& nombre) {
        return QFileInfo(QDir(ruta).filePath(nombre)).isFile() && archivoDeCrear(nombre);
    });
    return deCrear && delArchivo == Contenido::aMedias ? Contenido::aMedias : Contenido::otro;
}

Contenido contenidoDePostgres(pg::Conexion& c) {
    const auto r = c.consulta(
        "SELECT to_regclass('ajustes') IS NOT NULL, to_regclass('tiendas') IS NOT NULL, (SELECT count(*) FROM "
        "pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace WHERE n.nspname = current_schema() AND k.relkind "
        "IN ('r', 'p', 'v', 'm', 'f')), (SELECT count(*) FROM pg_class k JOIN pg_namespace n ON n.oid = "
        "k.relnamespace WHERE n.nspname = current_schema() AND k.relkind IN ('r', 'p', 'v', 'm', 'f') AND k.relname "
        "<> ALL ($1::text[]))",
        {pg::arregloDeTextos(kTablasDelServidor)});
    if (r.entero(0, 0) != 0 && !c.consulta("SELECT 1 FROM ajustes WHERE clave = 'modo' AND valor = 'nube'").vacio()) {
        return Contenido::nube;
    }
    if (r.entero(0, 1) != 0 && !c.consulta("SELECT 1 FROM tiendas LIMIT 1").vacio()) {
        return Contenido::tienda;
    }
    if (r.entero(0, 2) == 0) {
        return Contenido::nada;
    }
    if (r.entero(0, 3) != 0) {
        return Contenido::otro;
    }
    for (const auto& t : kTablasConDatos) {
        if (c.consulta("SELECT to_regclass($1) IS NOT NULL", {t}).entero(0, 0) != 0 &&
            !c.consulta(("SELECT 1 FROM " + t + " LIMIT 1").c_str()).vacio()) {
            return Contenido::otro;
        }
    }
    return Contenido::aMedias;
}

// Where no store is, the way out, restoring first: a restore puts its copy there; a new installation makes its store
// with `crear`, or finishes the one a cut `crear` left; a store lost without a copy is made again with
// `crear --sin-copia`.
QString sinTienda(Contenido hay, const QString& donde, const QString& crear, const QString& sinCopia,
                  const QString& copia, const QString& reemplazo) {
    switch (hay) {
    case Contenido::aMedias:
        return QStringLiteral("En %1 hay una tienda a medio hacer, sin cajas ni ventas (lo dejó un «crear» que no "
                              "terminó), y no se cambió nada: si estás restaurando, %2 la copia de respaldo; si es una "
                              "instalación nueva, termínala con «%3»; si rehaces una tienda que se perdió sin copia, "
                              "con «%4».")
            .arg(donde, reemplazo, crear, sinCopia);
    case Contenido::otro:
        return QStringLiteral("En %1 no hay ninguna tienda, sino otras cosas, y no se cambió nada: revisa que sea el "
                              "lugar de la tienda; si estás restaurando, %2 la copia de respaldo.")
            .arg(donde, reemplazo);
    default:
        return QStringLiteral("En %1 no hay ninguna tienda y no se creó nada: si estás restaurando, primero %2 la "
                              "copia de respaldo; si es una instalación nueva, haz su tienda con «%3»; si la tienda "
                              "se perdió y no tiene copia, hazla de nuevo con «%4» y conecta primero las cajas que "
                              "vendían con ella.")
            .arg(donde, copia, crear, sinCopia);
    }
}

// The settings a store is made with; made again without a copy, it says so from the start.
std::vector<std::pair<std::string, std::string>> ajustesDeTienda(bool sinCopia,
                                                                 std::vector<std::pair<std::string, std::string>> a) {
    if (sinCopia) {
        a.emplace_back(kAjusteHechaDeNuevo, "si");
    }
    return a;
}

std::string normalizarSerie(const std::string& serie) {
    return QString::fromStdString(serie).trimmed().toUpper().toStdString();
}

// Removes what a cut `crear` left in the folder (only the files it makes: contenidoDeCarpeta said there is nothing
// else).
void quitarLoDeCrear(const QString& ruta) {
    for (const QString& nombre : QDir(ruta).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (archivoDeCrear(nombre) && !QFile::remove(QDir(ruta).filePath(nombre))) {
            throw ErrorEstado(
                QStringLiteral("No se pudo quitar %1 de la tienda a medias.").arg(QDir(ruta).filePath(nombre)));
        }
    }
}

// The options of a libpq connection text, by keyword (those given only).
std::map<std::string, std::string> opcionesDeConexion(const std::string& conninfo) {
    std::map<std::string, std::string> r;
    if (PQconninfoOption* opciones = PQconninfoParse(conninfo.c_str(), nullptr)) {
        for (const PQconninfoOption* o = opciones; o->keyword; ++o) {
            if (o->val && *o->val) {
                r[o->keyword] = o->val;
            }
        }
        PQconninfoFree(opciones);
    }
    return r;
}

// The user a connection names, as libpq takes it when none is given: PGUSER, or the user running this.
QString usuarioDeConexion(const std::map<std::string, std::string>& opciones) {
    if (const auto it = opciones.find("user"); it != opciones.end()) {
        return QString::fromStdString(it->second);
    }
    if (const char* pguser = std::getenv("PGUSER"); pguser && *pguser) {
        return QString::fromLocal8Bit(pguser);
    }
    const passwd* yo = getpwuid(geteuid());
    return yo ? QString::fromLocal8Bit(yo->pw_name) : QStringLiteral("quorvel");
}

// The database a connection names, as libpq takes it when none is given: PGDATABASE, or the user's name.
std::string baseDeConexion(const std::map<std::string, std::string>& opciones) {
    if (const auto it = opciones.find("dbname"); it != opciones.end()) {
        return it->second;
    }
    if (const char* pgbase = std::getenv("PGDATABASE"); pgbase && *pgbase) {
        return pgbase;
    }
    return usuarioDeConexion(opciones).toStdString();
}

// Whether the database the connection names is missing from its PostgreSQL, asked of the cluster's own database
// ("postgres", or "template1") over the same connection otherwise; when neither answers, by PostgreSQL's own words.
bool faltaLaBase(const std::string& conninfo, const QString& fallo) {
    auto opciones = opcionesDeConexion(conninfo);
    if (opciones.empty() && !conninfo.empty()) {
        return false; // libpq cannot read it: no database is named
    }
    const std::string base = baseDeConexion(opciones);
    for (const char* otra : {"postgres", "template1"}) {
        if (base == otra) {
            continue;
        }
        opciones["dbname"] = otra;
        std::vector<const char*> claves;
        std::vector<const char*> valores;
        for (const auto& [clave, valor] : opciones) {
            claves.push_back(clave.c_str());
            valores.push_back(valor.c_str());
        }
        claves.push_back(nullptr);
        valores.push_back(nullptr);
        PGconn* c = PQconnectdbParams(claves.data(), valores.data(), 0);
        if (c && PQstatus(c) == CONNECTION_OK) {
            const char* parametros[] = {base.c_str()};
            PGresult* r = PQexecParams(c, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, parametros,
                                       nullptr, nullptr, 0);
            const bool falta = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 0;
            const bool supo = PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
            PQfinish(c);
            if (supo) {
                return falta;
            }
            continue;
        }
        PQfinish(c);
    }
    return fallo.contains(QStringLiteral("database \"%1\" does not exist").arg(QString::fromStdString(base)));
}

// A connection to a shop's store on PostgreSQL. Where the database itself is gone (lost, dropped, never made), the
// sentence leads on: make it empty with createdb, as the owner of the cluster, then the copy or `crear`.
std::unique_ptr<pg::Conexion> conectarATienda(const std::string& conninfo) {
    try {
        return std::make_unique<pg::Conexion>(conninfo);
    } catch (const pg::ErrorPostgres& e) {
        if (!e.estadoSql().empty() || !faltaLaBase(conninfo, e.mensaje())) {
            throw;
        }
        const auto opciones = opcionesDeConexion(conninfo);
        const QString base = QString::fromStdString(baseDeConexion(opciones));
        QString createdb = QStringLiteral("runuser -u postgres -- createdb");
        for (const auto& [clave, opcion] : {std::pair("host", "-h"), std::pair("port", "-p")}) {
            if (const auto it = opciones.find(clave); it != opciones.end()) {
                createdb += QStringLiteral(" %1 %2").arg(QLatin1String(opcion),
                                                         palabraSimple(QString::fromStdString(it->second)));
            }
        }
        createdb += QStringLiteral(" -O %1 %2").arg(palabraSimple(usuarioDeConexion(opciones)), palabraSimple(base));
        throw ErrorEstado(
            QStringLiteral("En PostgreSQL no existe la base de datos «%1» (se perdió, se borró o no se hizo) y no se "
                           "hizo nada: hazla vacía con «%2»; luego, si estás restaurando, carga en ella la copia de "
                           "respaldo; si es una instalación nueva, haz su tienda con «%3»; si la tienda se perdió y no "
                           "tiene copia, hazla de nuevo con «%4» y conecta primero las cajas que vendían con ella.")
                .arg(base, createdb, ordenEnPostgres(QStringLiteral("crear"), conninfo),
                     ordenEnPostgres(QStringLiteral("crear --sin-copia"), conninfo)));
    }
}

} // namespace

QString ordenEnCarpeta(const QString& orden, const QString& carpeta) {
    const QString ruta = QDir(carpeta).absolutePath();
    const QString lugar = palabraSimple(ruta);
    return QStringLiteral("runuser -u %1 -- quorvel_servidor %2 --datos %3").arg(usuarioDe(ruta), orden, lugar);
}

QString ordenEnPostgres(const QString& orden, const std::string& conninfo) {
    QString usuario;
    if (const auto opciones = opcionesDeConexion(conninfo); opciones.contains("user")) {
        usuario = QString::fromUtf8(opciones.at("user").c_str());
    } else {
        const passwd* yo = getpwuid(geteuid());
        usuario = yo ? QString::fromLocal8Bit(yo->pw_name) : QStringLiteral("quorvel");
    }
    return QStringLiteral("runuser -u %1 -- quorvel_servidor %2 --postgres %3")
        .arg(usuario, orden, palabraDeShell(QString::fromStdString(pg::conexionSinClave(conninfo))));
}

void exigirTiendaEnCarpeta(const QString& carpeta) {
    const QString ruta = QDir(carpeta).absolutePath();
    if (const Contenido hay = contenidoDeCarpeta(ruta); hay != Contenido::tienda) {
        throw ErrorEstado(sinTienda(hay, QStringLiteral("la carpeta ") + ruta,
                                    ordenEnCarpeta(QStringLiteral("crear"), ruta),
                                    ordenEnCarpeta(QStringLiteral("crear --sin-copia"), ruta),
                                    QStringLiteral("pon en esa carpeta"), QStringLiteral("pon en su lugar")));
    }
}

void exigirTiendaEnPostgres(const std::string& conninfo) {
    const auto conexion = conectarATienda(conninfo);
    pg::Conexion& c = *conexion;
    if (const Contenido hay = contenidoDePostgres(c); hay != Contenido::tienda && hay != Contenido::nube) {
        throw ErrorEstado(sinTienda(hay, lugarEnPostgres(c), ordenEnPostgres(QStringLiteral("crear"), conninfo),
                                    ordenEnPostgres(QStringLiteral("crear --sin-copia"), conninfo),
                                    QStringLiteral("carga en esa base"),
                                    QStringLiteral("carga en una base nueva y pon en su lugar")));
    }
}

std::unique_ptr<Almacen> crearTiendaEnCarpeta(const QString& carpeta, const QStringList& nombres, bool sinCopia) {
    const QString ruta = QDir(carpeta).absolutePath();
    switch (contenidoDeCarpeta(ruta)) {
    case Contenido::tienda:
        throw ErrorEstado(
            QStringLiteral("En la carpeta %1 ya hay una tienda y no se cambió nada: «crear» solo hace una "
                           "tienda donde no hay ninguna; esta se sirve con su unidad de systemd o con «%2».")
                .arg(ruta, ordenEnCarpeta(QStringLiteral("servir"), ruta)));
    case Contenido::nube:
    case Contenido::otro:
        throw ErrorEstado(
            QStringLiteral(
                "%1 no es una carpeta vacía ni guarda una tienda, y no se cambió nada: «crear» hace la tienda "
                "en una carpeta vacía o que aún no existe; elige otra o saca de ahí lo que tiene.")
                .arg(ruta));
    case Contenido::aMedias:
        quitarLoDeCrear(ruta);
        break;
    case Contenido::nada:
        break;
    }
    if (!db::crearCarpetaPrivada(ruta)) {
        throw ErrorEstado(QStringLiteral("No se pudo crear la carpeta %1.").arg(ruta));
    }
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    identidadGuardada(guardaEnCarpeta(ruta), nombres);
    // Made aside, whole, and closed (its log folded into it), then put in its place: the folder holds a store only
    // once it holds the whole store.
    const QString nuevo = QDir(ruta).filePath(QLatin1String(kArchivoNuevo));
    const QString archivo = QDir(ruta).filePath(QLatin1String(kArchivo));
    AlmacenSqlite(nuevo.toStdString(), TiendaNueva{ajustesDeTienda(sinCopia, {{"modo", "tienda"}})});
    std::error_code error;
    std::filesystem::rename(nuevo.toStdString(), archivo.toStdString(), error);
    if (error) {
        throw errorArchivo(QStringLiteral("No se pudo poner la tienda en %1").arg(archivo),
                           motivoArchivo(error, archivo));
    }
    sincronizarCarpeta(ruta);
    return std::make_unique<AlmacenSqlite>(archivo.toStdString());
}

std::unique_ptr<Almacen> crearTiendaEnPostgres(const std::string& conninfo, const QStringList& nombres, bool sinCopia) {
    {
        const auto conexion = conectarATienda(conninfo);
        pg::Conexion& c = *conexion;
        switch (contenidoDePostgres(c)) {
        case Contenido::tienda:
            throw ErrorEstado(
                QStringLiteral("En %1 ya hay una tienda y no se cambió nada: «crear» solo hace una tienda "
                               "donde no hay ninguna; esta se sirve con su unidad de systemd o con «%2».")
                    .arg(lugarEnPostgres(c), ordenEnPostgres(QStringLiteral("servir"), conninfo)));
        case Contenido::nube:
            throw ErrorEstado(QStringLiteral("En %1 está el servicio en la nube y no se cambió nada: «crear» hace la "
                                             "tienda de un servidor de tienda en una base vacía, como la que deja "
                                             "«createdb»; usa otra.")
                                  .arg(lugarEnPostgres(c)));
        case Contenido::otro:
            throw ErrorEstado(QStringLiteral("En %1 hay tablas y ninguna tienda, y no se cambió nada: «crear» hace la "
                                             "tienda en una base vacía, como la que deja «createdb»; usa otra.")
                                  .arg(lugarEnPostgres(c)));
        case Contenido::aMedias:
        case Contenido::nada:
            break;
        }
    }
    const IdentidadTls identidad = crearIdentidad(nombres);
    return std::make_unique<AlmacenPostgres>(
        conninfo, TiendaNueva{ajustesDeTienda(sinCopia, {{"modo", "tienda"},
                                                         {"tls_clave", identidad.clave},
                                                         {"tls_certificado", identidad.certificado}})});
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
