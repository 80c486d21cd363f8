#pragma once

#include "dominio/errores.h"

#include <QtGlobal>

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// A thin layer over libpq: statements are prepared once per connection and every value is bound as a parameter,
// never written into the SQL text. Parameters go as text and PostgreSQL infers their types from the statement.
namespace pos::servidor::pg {

// NULL, an integer (booleans are 0 and 1) or a text.
using Valor = std::variant<std::monostate, qint64, std::string>;

// A failed statement or connection. Its message is the server's primary message only: the detail lines that quote
// the values of a row never reach it (nor, through it, a log).
class ErrorPostgres : public Error {
public:
    ErrorPostgres(std::string estadoSql, QString mensaje) : Error(std::move(mensaje)), m_estado(std::move(estadoSql)) {}
    // The SQLSTATE code ("23505": a unique key already held); empty when the connection itself failed.
    const std::string& estadoSql() const noexcept { return m_estado; }
    bool claveRepetida() const noexcept { return m_estado == "23505"; }
    // "55P03": a lock that another session holds, not waited for (NOWAIT) or waited for past lock_timeout.
    bool bloqueoOcupado() const noexcept { return m_estado == "55P03"; }

private:
    std::string m_estado;
};

// The rows a statement gave back.
class Resultado {
public:
    explicit Resultado(PGresult* r) : m_r(r) {}
    ~Resultado();
    Resultado(Resultado&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    Resultado& operator=(Resultado&&) = delete;
    Resultado(const Resultado&) = delete;
    Resultado& operator=(const Resultado&) = delete;

    int filas() const;
    bool vacio() const { return filas() == 0; }
    bool nulo(int fila, int columna) const;
    // A column of type bigint, integer or boolean ("t" is 1).
    qint64 entero(int fila, int columna) const;
    std::string texto(int fila, int columna) const;
    // The number of rows an INSERT, UPDATE or DELETE changed.
    qint64 cambiadas() const;

private:
    PGresult* m_r;
};

// The connection text as a sentence may show it: the same options (a URI written as keywords) without a password.
// Empty when libpq cannot read it.
std::string conexionSinClave(const std::string& conninfo);

// A text[] parameter: the texts as an array literal, each quoted with its quotes and backslashes escaped.
std::string arregloDeTextos(const std::vector<std::string>& textos);

class Conexion {
public:
    // Connects with a libpq connection string or URI. A password belongs in PGPASSWORD or the password file, not in
    // the text (which other users of the computer may see on the command line).
    explicit Conexion(const std::string& conninfo);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    // Statements without parameters, separated by ";" (schema, BEGIN, COMMIT).
    void ejecutar(const char* sql);
    // A statement prepared on its first use on this connection, run with these values ($1, $2… in the text).
    Resultado consulta(const char* sql, std::initializer_list<Valor> valores = {});
    // Whether the connection is still usable (a broken one is dropped, not put back in a pool).
    bool sana() const;
    // Whether no transaction is open or failed on it.
    bool enReposo() const;

private:
    [[noreturn]] void fallar(PGresult* r) const;

    PGconn* m_c = nullptr;
    std::unordered_map<std::string, std::string> m_preparadas; // SQL text -> statement name
};

} // namespace pos::servidor::pg
