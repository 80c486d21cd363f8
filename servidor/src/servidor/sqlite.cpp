/*
 * Wraps an SQLite connection and its prepared statements so that failures become ErrorBaseDatos
 * exceptions. Conexion opens the file and keeps its statements in a cache; consulta() takes one
 * from there and hands it to a Consulta, which binds the values, is stepped and read, and resets
 * the statement when destroyed. cambiar() goes the same way to the end of the statement, while
 * ejecutar() bypasses the cache.
 */
#include "servidor/sqlite.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace pos::servidor::sql {

Consulta::Consulta(Conexion& conexion, sqlite3_stmt* st, std::initializer_list<Valor> valores)
    : m_conexion(conexion), m_st(st) {
    int i = 1;
    for (const auto& v : valores) {
        int rc = SQLITE_OK;
        if (const auto* e = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(m_st, i, *e);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            // SQLITE_TRANSIENT makes SQLite copy the text: the strings of the initializer list may
            // be gone by the time the statement is stepped.
            rc = sqlite3_bind_text(m_st, i, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(m_st, i);
        }
        if (rc != SQLITE_OK) {
            // A constructor that throws gets no destructor call, so the cached statement is reset
            // here, ready for its next use.
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
            m_conexion.fallar(rc);
        }
        ++i;
    }
}

Consulta::~Consulta() {
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
}

bool Consulta::siguiente() {
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    m_conexion.fallar(rc);
}

bool Consulta::nulo(int columna) const {
    return sqlite3_column_type(m_st, columna) == SQLITE_NULL;
}

qint64 Consulta::entero(int columna) const {
    return sqlite3_column_int64(m_st, columna);
}

std::string Consulta::texto(int columna) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, columna));
    // The length is asked after the text, since fetching the text may convert the value. NULL
    // gives an empty string; nulo() tells the two apart.
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(m_st, columna))) : std::string();
}

Conexion::Conexion(const std::string& ruta) {
    // Every sale of the shop and the hashes of its tokens: its owner's only, also a file made by an older version.
    db::prepararArchivoPrivado(QString::fromStdString(ruta));
    db::restringirBaseDeDatos(QString::fromStdString(ruta));
    abrir(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Conexion::Conexion(const std::string& ruta, SoloLectura) {
    // A writer in write-ahead-log mode keeps its log there while it has the file open.
    const bool enUso = QFileInfo::exists(QString::fromStdString(ruta + "-wal"));
    // A "?" or "#" in the path would end it inside a URI, so "/a b?.db" becomes
    // "file:/a%20b%3F.db" before the options are added.
    abrir("file:" + QUrl::toPercentEncoding(QString::fromStdString(ruta), "/").toStdString() +
              (enUso ? "?mode=ro" : "?mode=ro&immutable=1"),
          SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void Conexion::abrir(const std::string& nombre, int banderas) {
    const int rc = sqlite3_open_v2(nombre.c_str(), &m_db, banderas | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, so the text is copied
        // before the handle is closed.
        const QString mensaje = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ErrorBaseDatos(rc, mensaje);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
}

Conexion::~Conexion() {
    // Statements are finalized first; sqlite3_close_v2 would otherwise keep the connection alive
    // behind them.
    for (auto& [sql, st] : m_cache) {
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(m_db);
}

void Conexion::fallar(int codigo) const {
    throw ErrorBaseDatos(codigo, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Conexion::ejecutar(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString mensaje = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw ErrorBaseDatos(rc, mensaje);
    }
}

// Equal SQL texts share one statement, so a Consulta must be gone before the same text is asked
// for again.
Consulta Conexion::consulta(const char* sql, std::initializer_list<Valor> valores) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            fallar(rc);
        }
        it = m_cache.emplace(sql, st).first;
    }
    return Consulta(*this, it->second, valores);
}

int Conexion::cambiar(const char* sql, std::initializer_list<Valor> valores) {
    Consulta c = consulta(sql, valores);
    while (c.siguiente()) {
    }
    return sqlite3_changes(m_db);
}

} // namespace pos::servidor::sql
