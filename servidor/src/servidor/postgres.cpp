/*
 * Wraps libpq so that the rest of the server deals in C++ values and exceptions. A connection runs
 * plain SQL or statements it prepares once and finds again by their text, and a result owns its
 * rows until it is destroyed. Failed statements end in one place, which copies the server's code
 * and message, frees the result and throws. Nothing here locks, so a connection and its table of
 * prepared statements serve one thread at a time.
 */
#include "servidor/postgres.h"

#include <libpq-fe.h>

#include <vector>

namespace pos::servidor::pg {

namespace {

QString primerMensaje(const char* texto) {
    QString m = QString::fromUtf8(texto ? texto : "").trimmed();
    // Only the first line: the ones after it (DETAIL, the connection's attempts) may quote values.
    if (const auto fin = m.indexOf(QLatin1Char('\n')); fin >= 0) {
        m.truncate(fin);
    }
    return m;
}

} // namespace

// Options the text does not give come back from libpq with a null value and are skipped, so no
// defaults appear in the result.
std::string conexionSinClave(const std::string& conninfo) {
    PQconninfoOption* opciones = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!opciones) {
        return {};
    }
    std::string r;
    for (const PQconninfoOption* o = opciones; o->keyword; ++o) {
        const std::string clave = o->keyword;
        if (!o->val || clave == "password" || clave == "sslpassword") {
            continue;
        }
        std::string valor = o->val;
        // A value with blanks, quotes or backslashes, or an empty one, goes in single quotes with those escaped.
        if (valor.empty() || valor.find_first_of(" \t\n'\\") != std::string::npos) {
            // For example, mi tienda becomes 'mi tienda' and o'x becomes 'o\'x'.
            std::string citado = "'";
            for (const char c : valor) {
                if (c == '\'' || c == '\\') {
                    citado += '\\';
                }
                citado += c;
            }
            valor = citado + "'";
        }
        r += (r.empty() ? "" : " ") + clave + "=" + valor;
    }
    PQconninfoFree(opciones);
    return r;
}

// Quoting each text keeps a comma, an empty text or the word NULL from being read as array syntax.
// The texts a and b"c give {"a","b\"c"}; no texts give {}.
std::string arregloDeTextos(const std::vector<std::string>& textos) {
    std::string r = "{";
    for (const auto& t : textos) {
        // Even an empty text writes two quotes, so a length over 1 means an element is already
        // there.
        if (r.size() > 1) {
            r += ',';
        }
        r += '"';
        for (const char c : t) {
            if (c == '"' || c == '\\') {
                r += '\\';
            }
            r += c;
        }
        r += '"';
    }
    return r + "}";
}

// PQclear takes null, so a result that was moved from is destroyed without freeing the rows twice.
Resultado::~Resultado() {
    PQclear(m_r);
}

int Resultado::filas() const {
    return PQntuples(m_r);
}

bool Resultado::nulo(int fila, int columna) const {
    return PQgetisnull(m_r, fila, columna) != 0;
}

// A NULL reads as an empty text and so gives 0, the same as a real zero: ask nulo first where the
// difference matters.
qint64 Resultado::entero(int fila, int columna) const {
    const char* v = PQgetvalue(m_r, fila, columna);
    if (v[0] == 't' && v[1] == '\0') {
        return 1;
    }
    if (v[0] == 'f' && v[1] == '\0') {
        return 0;
    }
    return std::strtoll(v, nullptr, 10);
}

std::string Resultado::texto(int fila, int columna) const {
    return std::string(PQgetvalue(m_r, fila, columna), static_cast<size_t>(PQgetlength(m_r, fila, columna)));
}

qint64 Resultado::cambiadas() const {
    const char* n = PQcmdTuples(m_r);
    // libpq gives an empty text for a command that has no row count, such as BEGIN.
    return n[0] == '\0' ? 0 : std::strtoll(n, nullptr, 10);
}

Conexion::Conexion(const std::string& conninfo) {
    m_c = PQconnectdb(conninfo.c_str());
    if (!m_c || PQstatus(m_c) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message. The destructor does not run when a
        // constructor throws, so each failure here closes the connection itself.
        const QString mensaje = m_c ? primerMensaje(PQerrorMessage(m_c)) : QStringLiteral("sin memoria");
        PQfinish(m_c);
        m_c = nullptr;
        throw ErrorPostgres({}, QStringLiteral("No se pudo conectar con PostgreSQL: ") + mensaje);
    }
    if (PQsetClientEncoding(m_c, "UTF8") != 0) {
        PQfinish(m_c);
        m_c = nullptr;
        throw ErrorPostgres({}, QStringLiteral("PostgreSQL no acepta textos en UTF-8"));
    }
    // Warnings and notices ("relation already exists, skipping") are not the server's to print.
    PQsetNoticeProcessor(
        m_c, [](void*, const char*) {}, nullptr);
}

Conexion::~Conexion() {
    PQfinish(m_c);
}

// Takes ownership of r, which may be null when libpq could not even make a result; the
// connection's own message then serves, with an empty code.
void Conexion::fallar(PGresult* r) const {
    const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primario = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string codigo = estado ? estado : "";
    QString mensaje = primario ? QString::fromUtf8(primario) : primerMensaje(PQerrorMessage(m_c));
    // Both fields point into r, so it is cleared only once they are copied.
    PQclear(r);
    throw ErrorPostgres(std::move(codigo), mensaje.isEmpty() ? QStringLiteral("PostgreSQL falló") : mensaje);
}

// With several statements, PostgreSQL stops at the first that fails and libpq returns only the
// last result; rows are discarded.
void Conexion::ejecutar(const char* sql) {
    PGresult* r = PQexec(m_c, sql);
    const auto estado = PQresultStatus(r);
    if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
        fallar(r);
    }
    PQclear(r);
}

Resultado Conexion::consulta(const char* sql, std::initializer_list<Valor> valores) {
    auto it = m_preparadas.find(sql);
    if (it == m_preparadas.end()) {
        // Entries are added only after a successful prepare and never removed, so the count gives
        // an unused name: with two held, the next is q3. A rollback does not drop a prepared
        // statement, so the table stays true.
        std::string nombre = std::to_string(m_preparadas.size() + 1);
        nombre.insert(nombre.begin(), 'q');
        PGresult* r = PQprepare(m_c, nombre.c_str(), sql, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            fallar(r);
        }
        PQclear(r);
        it = m_preparadas.emplace(sql, nombre).first;
    }
    std::vector<std::string> textos;
    std::vector<bool> nulos;
    for (const auto& v : valores) {
        if (const auto* e = std::get_if<qint64>(&v)) {
            textos.push_back(std::to_string(*e));
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            if (t->find('\0') != std::string::npos) {
                // A text parameter ends at its first NUL: refused rather than stored cut short.
                throw ErrorPostgres("22021", QStringLiteral("Un texto con el carácter nulo no se puede guardar"));
            }
            textos.push_back(*t);
        } else {
            // Keeps the positions of textos and nulos aligned; the flag below is what tells NULL
            // from an empty text.
            textos.emplace_back();
        }
        nulos.push_back(std::holds_alternative<std::monostate>(v));
    }
    // Pointers are taken only once textos is complete, since its growth could move the strings and
    // leave earlier pointers dangling.
    std::vector<const char*> punteros;
    for (size_t i = 0; i < textos.size(); ++i) {
        punteros.push_back(nulos[i] ? nullptr : textos[i].c_str());
    }
    PGresult* r = PQexecPrepared(m_c, it->second.c_str(), static_cast<int>(punteros.size()), punteros.data(), nullptr,
                                 nullptr, 0);
    const auto estado = PQresultStatus(r);
    if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
        fallar(r);
    }
    return Resultado(r);
}

bool Conexion::sana() const {
    // This is the state libpq last saw: a connection the server dropped still looks good until
    // something is sent or read on it.
    return PQstatus(m_c) == CONNECTION_OK;
}

bool Conexion::enReposo() const {
    // A broken connection reports an unknown state, so it is not idle either.
    return PQtransactionStatus(m_c) == PQTRANS_IDLE;
}

} // namespace pos::servidor::pg
