#include "servidor/administracion.h"

#include "dominio/errores.h"
#include "servidor/credenciales.h"
#include "servidor/postgres.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace pos::servidor {

namespace {

// Whether the file is a store server's, as `servir` leaves it: its settings say which kind, and its store is there.
// Opened without creating anything (no file, and no private copy of it, is made); a file that is not a database
// of ours is no store.
bool archivoDeServidor(const QString& ruta) {
    sqlite3* db = nullptr;
    const QByteArray nombre = QFile::encodeName(ruta);
    if (sqlite3_open_v2(nombre.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000); // the running server may be writing
    sqlite3_stmt* st = nullptr;
    bool hecho = false;
    if (sqlite3_prepare_v2(db,
                           "SELECT EXISTS (SELECT 1 FROM ajustes WHERE clave = 'modo') AND EXISTS (SELECT 1 FROM "
                           "tiendas)",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        hecho = sqlite3_column_int(st, 0) != 0;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return hecho;
}

QString sinServidor(const QString& donde, const QString& orden) {
    return QStringLiteral("%1 no hay un servidor de la tienda: arráncalo ahí primero con «quorvel_servidor servir %2» "
                          "y vuelve a correr esta orden.")
        .arg(donde, orden);
}

std::string normalizarSerie(const std::string& serie) {
    return QString::fromStdString(serie).trimmed().toUpper().toStdString();
}

} // namespace

void exigirTiendaEnCarpeta(const QString& carpeta) {
    const QString ruta = QDir(carpeta).absolutePath();
    const QFileInfo archivo(QDir(ruta).filePath(QStringLiteral("servidor.sqlite")));
    if (!QFileInfo(ruta).isDir() || !archivo.isFile() || !archivoDeServidor(archivo.filePath())) {
        throw ErrorEstado(sinServidor(QStringLiteral("En la carpeta ") + ruta, QStringLiteral("--datos ") + ruta));
    }
}

void exigirTiendaEnPostgres(const std::string& conninfo) {
    pg::Conexion c(conninfo);
    const auto tablas = c.consulta("SELECT to_regclass('ajustes') IS NOT NULL AND to_regclass('tiendas') IS NOT NULL");
    bool hecho = tablas.entero(0, 0) != 0;
    if (hecho) {
        hecho = c.consulta("SELECT EXISTS (SELECT 1 FROM ajustes WHERE clave = 'modo') AND EXISTS (SELECT 1 FROM "
                           "tiendas)")
                    .entero(0, 0) != 0;
    }
    if (!hecho) {
        throw ErrorEstado(
            sinServidor(QStringLiteral("En esa base de datos de PostgreSQL"), QStringLiteral("--postgres CONEXION")));
    }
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
