#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over the SQLite C API for the server's own file: statements are prepared once per connection and
// every value is bound, never written into the SQL text.
namespace pos::servidor::sql {

using Valor = std::variant<std::monostate, qint64, std::string>;

class Conexion;

// One run of a prepared statement: bind at construction, step with siguiente(), read the current row. Resets the
// statement when it goes away, so the connection can run it again.
class Consulta {
public:
    Consulta(Conexion& conexion, sqlite3_stmt* st, std::initializer_list<Valor> valores);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    // Steps to the next row; false when there is none (a statement without rows has then run).
    bool siguiente();
    bool nulo(int columna) const;
    qint64 entero(int columna) const;
    std::string texto(int columna) const;

private:
    Conexion& m_conexion;
    sqlite3_stmt* m_st;
};

class Conexion {
public:
    // Opens (creating when missing) the file, with a busy timeout so a second process writing meanwhile waits.
    explicit Conexion(const std::string& ruta);
    // Opens a file that is there only to read it, writing nothing in its folder: while no connection has it open (it
    // has no write-ahead log beside it) as an immutable file, without locks or shared memory; otherwise as usual, read
    // only. ErrorBaseDatos when it cannot be opened so.
    struct SoloLectura {};
    Conexion(const std::string& ruta, SoloLectura);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    // Statements without parameters, separated by ";" (schema, pragmas, BEGIN/COMMIT).
    void ejecutar(const char* sql);
    // A cached prepared statement run with these values.
    Consulta consulta(const char* sql, std::initializer_list<Valor> valores = {});
    // Runs a statement that returns no rows; gives the number of rows it changed.
    int cambiar(const char* sql, std::initializer_list<Valor> valores = {});

    [[noreturn]] void fallar(int codigo) const;

private:
    void abrir(const std::string& nombre, int banderas);

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_cache; // by SQL text
};

} // namespace pos::servidor::sql
