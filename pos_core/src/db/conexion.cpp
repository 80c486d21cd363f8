#include "db/conexion.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"
#include "dominio/texto.h"

#include <QDir>

#include <mutex>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace pos::db {

namespace {

// Resets a cached statement whatever way the call leaves.
class Reinicio {
public:
    Reinicio(sqlite3_stmt* st, bool finalizar) : m_st(st), m_finalizar(finalizar) {}
    ~Reinicio() {
        if (m_finalizar) {
            sqlite3_finalize(m_st);
            return;
        }
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    Reinicio(const Reinicio&) = delete;
    Reinicio& operator=(const Reinicio&) = delete;

private:
    sqlite3_stmt* m_st;
    bool m_finalizar;
};

// Process-wide settings, made once before SQLite starts (setting the folder for temporary files starts it).
void configurarSqlite() {
    static std::once_flag unaVez;
    std::call_once(unaVez, [] {
        // Statement journals (what undoes one statement or one savepoint) stay in memory, in small pieces. By
        // default each one is a single 64 KiB block, spilled to a temporary file past that: allocating and freeing
        // that block around every statement of a sale made the C library hand memory back to the system and take it
        // again many times per sale, which cost more than all the sale's SQL. Refused (and harmless) once SQLite
        // has started.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, -1);
    });
}

// Statements past this many stay out of the cache (texts built for lists of varying length, say).
constexpr int kMaxCache = 400;

ValorSql leerColumna(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return ValorSql(static_cast<qint64>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return ValorSql(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return ValorSql(QString::fromUtf8(texto, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const auto* datos = static_cast<const char*>(sqlite3_column_blob(st, i));
        return ValorSql(QByteArray(datos, sqlite3_column_bytes(st, i)));
    }
    default:
        return ValorSql();
    }
}

std::string_view textoDe(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// pos_plegar(texto): the text as searches compare it (plegarTexto); NULL stays NULL. The product name index holds
// the folded names.
void funcionPlegar(sqlite3_context* contexto, int, sqlite3_value** argumentos) {
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    std::string plegado;
    plegarUtf8(textoDe(argumentos[0]), plegado);
    sqlite3_result_text64(contexto, plegado.data(), plegado.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// pos_contiene(texto, buscado): whether the folded text holds `buscado`, which the caller folded already. A NULL
// holds nothing. Byte lengths, not terminators, bound both texts: a NUL inside either is one more character.
void funcionContiene(sqlite3_context* contexto, int, sqlite3_value** argumentos) {
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL || sqlite3_value_type(argumentos[1]) == SQLITE_NULL) {
        sqlite3_result_int(contexto, 0);
        return;
    }
    // The connection's own buffer: a connection runs one statement at a time, so one buffer serves every row.
    auto& plegado = *static_cast<std::string*>(sqlite3_user_data(contexto));
    sqlite3_result_int(contexto, contienePlegado(textoDe(argumentos[0]), textoDe(argumentos[1]), plegado) ? 1 : 0);
}

// The till's own functions, on every connection: the product name index's triggers call pos_plegar, so a file whose
// index was built cannot take a product change without it. Harmless (no side effects), so that even a file opened
// with an untrusted schema may run them.
void registrarFunciones(sqlite3* db, std::string* plegado) {
    constexpr int kBanderas = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "pos_plegar", 1, kBanderas, nullptr, &funcionPlegar, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "pos_contiene", 2, kBanderas, plegado, &funcionContiene, nullptr, nullptr, nullptr);
}

} // namespace

Conexion::Conexion(const QString& ruta, ModoApertura modo) : m_ruta(ruta) {
    configurarSqlite();
    const int banderas =
        modo == ModoApertura::soloLectura ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // ":memory:" and "" name no file (a database in memory, a temporary one SQLite places itself): nothing to make.
    const bool enArchivo = !ruta.isEmpty() && ruta != QStringLiteral(":memory:");
    if (modo == ModoApertura::lecturaEscritura && enArchivo) {
        // The file holds every sale and the users' PIN hashes: its owner's only, made so and tightened when older.
        prepararArchivoPrivado(ruta);
        restringirBaseDeDatos(ruta);
    }
    const QByteArray rutaUtf8 = QDir::toNativeSeparators(ruta).toUtf8();
    const int rc = sqlite3_open_v2(rutaUtf8.constData(), &m_db, banderas | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString mensaje = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ErrorBaseDatos(rc, mensaje);
    }
    if (modo == ModoApertura::lecturaEscritura && sqlite3_db_readonly(m_db, "main") == 1) {
        // SQLite quietly opens a file it may not write read-only; every sale would then fail. Refused here, before
        // any statement, so that nothing is created beside the file either.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ErrorBaseDatos(SQLITE_READONLY, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)),
                             QStringLiteral("No se puede escribir en el archivo de la base de datos %1: revisa sus "
                                            "permisos y vuelve a abrir Quorvel POS.")
                                 .arg(QDir::toNativeSeparators(ruta)));
    }
    if (modo == ModoApertura::soloLectura) {
        // A file opened to be read may come from anywhere (a backup chosen to restore): before its schema is first
        // read, functions and virtual tables that its triggers, views, checks or index expressions name are let run
        // only when SQLite knows them as harmless. (The till's own file keeps the default: its name index is a
        // virtual table that its triggers write.)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    registrarFunciones(m_db, &m_plegado);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    // Every COMMIT is on disk before it returns, in either journal mode.
    sqlite3_exec(m_db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    // A shop's whole catalogue fits in memory: a larger page cache keeps text searches from re-reading the file.
    sqlite3_exec(m_db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
}

Conexion::~Conexion() {
    for (auto* st : std::as_const(m_cache)) {
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(m_db);
}

void Conexion::fijarCarpetaTemporal(const QString& carpeta) {
    configurarSqlite();
    // sqlite3_temp_directory must be memory from sqlite3_malloc; it is set once per process.
    const QByteArray ruta = QDir::toNativeSeparators(carpeta).toUtf8();
    sqlite3_temp_directory = sqlite3_mprintf("%s", ruta.constData());
}

void Conexion::fallar(int codigo) {
    lanzar(ErrorBaseDatos(codigo, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void Conexion::lanzar(const ErrorBaseDatos& error) {
    if (m_enUnidad && !m_perdida && !enTransaccion()) {
        m_perdida = std::make_exception_ptr(error);
    }
    throw error;
}

void Conexion::exigirUnidadViva() const {
    if (m_perdida) {
        std::rethrow_exception(m_perdida);
    }
}

void Conexion::iniciarUnidad() {
    m_enUnidad = true;
    m_perdida = nullptr;
}

void Conexion::terminarUnidad() {
    m_enUnidad = false;
    m_perdida = nullptr;
}

sqlite3_stmt* Conexion::preparar(const QString& sql, bool& temporal) {
    temporal = false;
    if (auto it = m_cache.constFind(sql); it != m_cache.constEnd()) {
        return it.value();
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray texto = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, texto.constData(), static_cast<int>(texto.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fallar(rc);
    }
    if (m_cache.size() >= kMaxCache) {
        temporal = true;
    } else {
        m_cache.insert(sql, st);
    }
    return st;
}

void Conexion::vincular(sqlite3_stmt* st, const Parametros& parametros) {
    const int esperados = sqlite3_bind_parameter_count(st);
    if (esperados != static_cast<int>(parametros.size())) {
        throw ErrorBaseDatos(
            SQLITE_RANGE,
            QStringLiteral("Se esperaban %1 valores y llegaron %2").arg(esperados).arg(parametros.size()));
    }
    for (int i = 0; i < esperados; ++i) {
        const auto& v = parametros[static_cast<size_t>(i)].variante();
        int rc = SQLITE_OK;
        if (auto* e = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(st, i + 1, *e);
        } else if (auto* r = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(st, i + 1, *r);
        } else if (auto* t = std::get_if<QString>(&v)) {
            const QByteArray utf8 = t->toUtf8();
            rc = sqlite3_bind_text(st, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else if (auto* b = std::get_if<QByteArray>(&v)) {
            rc = sqlite3_bind_blob(st, i + 1, b->constData(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(st, i + 1);
        }
        if (rc != SQLITE_OK) {
            fallar(rc);
        }
    }
}

int Conexion::ejecutar(const QString& sql, const Parametros& parametros) {
    exigirUnidadViva();
    bool temporal = false;
    sqlite3_stmt* st = preparar(sql, temporal);
    Reinicio reinicio(st, temporal);
    vincular(st, parametros);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fallar(rc);
    }
    return sqlite3_changes(m_db);
}

void Conexion::consultar(const QString& sql, const Parametros& parametros,
                         const std::function<void(const FilaResultado&)>& porFila) {
    exigirUnidadViva();
    bool temporal = false;
    sqlite3_stmt* st = preparar(sql, temporal);
    Reinicio reinicio(st, temporal);
    vincular(st, parametros);
    const int n = sqlite3_column_count(st);
    auto nombres = std::make_shared<std::vector<QString>>();
    nombres->reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        nombres->push_back(QString::fromUtf8(sqlite3_column_name(st, i)));
    }
    std::shared_ptr<const std::vector<QString>> compartidos = std::move(nombres);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<ValorSql> valores;
        valores.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            valores.push_back(leerColumna(st, i));
        }
        porFila(FilaResultado(compartidos, std::move(valores)));
    }
    if (rc != SQLITE_DONE) {
        fallar(rc);
    }
}

std::vector<FilaResultado> Conexion::consultar(const QString& sql, const Parametros& parametros) {
    std::vector<FilaResultado> filas;
    consultar(sql, parametros, [&](const FilaResultado& f) { filas.push_back(f); });
    return filas;
}

void Conexion::ejecutarVarias(const QString& sql) {
    exigirUnidadViva();
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString mensaje = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        lanzar(ErrorBaseDatos(rc, mensaje));
    }
}

qint64 Conexion::ultimoRowid() const {
    return sqlite3_last_insert_rowid(m_db);
}

void Conexion::interrumpir() {
    sqlite3_interrupt(m_db);
}

bool Conexion::enTransaccion() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace pos::db
