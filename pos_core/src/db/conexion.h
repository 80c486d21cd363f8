#pragma once

#include "db/valor_sql.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace pos {
class ErrorBaseDatos;
} // namespace pos

namespace pos::db {

enum class ModoApertura {
    lecturaEscritura, // creates the file when missing
    soloLectura,      // never creates nor writes the file, and trusts nothing its schema names
};

// One SQLite connection with a cache of prepared statements. Not thread-safe: it is used by one thread at a time.
class Conexion {
public:
    Conexion(const QString& ruta, ModoApertura modo);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    // Runs a statement; returns the number of rows it changed.
    int ejecutar(const QString& sql, const Parametros& parametros = {});
    // Runs a query and hands each row to the callback as it is read.
    void consultar(const QString& sql, const Parametros& parametros,
                   const std::function<void(const FilaResultado&)>& porFila);
    std::vector<FilaResultado> consultar(const QString& sql, const Parametros& parametros = {});
    // Runs one or more statements separated by ";" with no parameters (schema steps).
    void ejecutarVarias(const QString& sql);

    qint64 ultimoRowid() const;
    bool enTransaccion() const;
    // Makes the statement running on this connection stop soon with an error; safe from any thread while the
    // connection lives.
    void interrumpir();

    // While a unit of work holds a transaction, a failure after which SQLite no longer holds it (SQLite rolls the
    // whole transaction back by itself on some full-disk, I/O, memory and busy errors) is kept: every later
    // statement fails with that same failure until the unit ends, so that nothing the unit goes on writing runs
    // outside a transaction while its earlier writes are gone.
    void iniciarUnidad();
    void terminarUnidad();
    const QString& ruta() const { return m_ruta; }

    // Sets SQLite's process-wide folder for temporary files; done once, before the first connection.
    static void fijarCarpetaTemporal(const QString& carpeta);

private:
    sqlite3_stmt* preparar(const QString& sql, bool& temporal);
    void vincular(sqlite3_stmt* st, const Parametros& parametros);
    [[noreturn]] void fallar(int codigo);
    [[noreturn]] void lanzar(const ErrorBaseDatos& error);
    void exigirUnidadViva() const;

    sqlite3* m_db = nullptr;
    QString m_ruta;
    bool m_enUnidad = false;
    std::exception_ptr m_perdida;
    QHash<QString, sqlite3_stmt*> m_cache;
    std::string m_plegado; // the search function's buffer for the text of each row
};

} // namespace pos::db
