#pragma once

#include "db/valor_sql.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace pos::db {

enum class TipoColumna { texto, entero, booleano, bytes };

// Column kinds as used in table declarations. `TextoSecreto` is a text column whose value never appears in a
// text form (the PIN hash).
struct Texto {
    using Tipo = QString;
    static constexpr TipoColumna kTipo = TipoColumna::texto;
    static constexpr bool kSecreto = false;
};
struct TextoSecreto : Texto {
    static constexpr bool kSecreto = true;
};
struct Entero {
    using Tipo = qint64;
    static constexpr TipoColumna kTipo = TipoColumna::entero;
    static constexpr bool kSecreto = false;
};
struct Booleano {
    using Tipo = bool;
    static constexpr TipoColumna kTipo = TipoColumna::booleano;
    static constexpr bool kSecreto = false;
};
struct Bytes {
    using Tipo = QByteArray;
    static constexpr TipoColumna kTipo = TipoColumna::bytes;
    static constexpr bool kSecreto = false;
};

struct NoNulo {
    static constexpr bool kNulo = false;
    template <class T> using Campo = T;
};
struct Nulo {
    static constexpr bool kNulo = true;
    template <class T> using Campo = std::optional<T>;
};

// The field type of a row for a column kind and nullability.
template <class K, class N> using CampoFila = typename N::template Campo<typename K::Tipo>;

// A member of a partial row: absent, or present with a value (for nullable columns the value may be NULL).
template <class T> class Valor {
public:
    Valor() = default;
    template <class U>
    requires std::constructible_from<T, U&&> &&(!std::same_as<std::remove_cvref_t<U>, Valor>)Valor(U&& v)
        : m_v(std::in_place, std::forward<U>(v)) {}

    static Valor ausente() { return {}; }
    bool presente() const { return m_v.has_value(); }
    const T& valor() const { return *m_v; }

    bool operator==(const Valor&) const = default;

private:
    std::optional<T> m_v;
};

// Declaration of one column: everything the schema, the write check, the reader and the text forms need.
struct Columna {
    const char* campo; // field name of the row type (lower camel case)
    const char* sql;   // SQL name
    TipoColumna tipo;
    bool nulo;
    const char* defecto;    // SQL default literal, or nullptr
    int largoMinimo;        // 0 when unchecked
    int largoMaximo;        // 0 when unchecked
    const char* referencia; // the table whose id the column refers to, or nullptr
    bool secreto;

    bool requerida() const { return !nulo && defecto == nullptr; }
    // The column definition of CREATE TABLE and ADD COLUMN.
    QString definicion() const;
};

// ---- Column lines ----
//
// After its field, SQL name, kind and nullability, a column line names its options, in any order and each at most
// once, so that no value can be read as another:
//
//   Defecto("'pieza'")     the SQL default literal: quoted for text, digits for integers, 0 or 1 for booleans
//   LargoExacto(36)        a text of exactly this many UTF-16 code units (the ids)
//   LargoMaximo(200)       a text of at most this many
//   Referencia("turnos")   REFERENCES turnos (id)
//
// A value without its name, an option that the kind does not take (a length on an integer) or too many values do
// not compile, with the error on the column's line; a malformed value (an unquoted text default, a length of 0, an
// option given twice) fails at compile time too, in the evaluation of that column's declaration.

struct Defecto {
    const char* sql;
    consteval explicit Defecto(const char* literal) : sql(literal) {}
};
struct LargoExacto {
    int largo;
    consteval explicit LargoExacto(int n) : largo(n) {}
};
struct LargoMaximo {
    int largo;
    consteval explicit LargoMaximo(int n) : largo(n) {}
};
struct Referencia {
    const char* tabla;
    consteval explicit Referencia(const char* nombre) : tabla(nombre) {}
};

// One option of a column of kind K. Lengths and references are for text columns only.
template <class K> struct OpcionColumna {
    enum class Clase { ninguna, defecto, largoExacto, largoMaximo, referencia };
    Clase clase = Clase::ninguna;
    const char* texto = nullptr;
    int largo = 0;

    consteval OpcionColumna() = default;
    consteval OpcionColumna(Defecto d) : clase(Clase::defecto), texto(d.sql) {}
    consteval OpcionColumna(LargoExacto l) requires(K::kTipo == TipoColumna::texto)
        : clase(Clase::largoExacto), largo(l.largo) {}
    consteval OpcionColumna(LargoMaximo l) requires(K::kTipo == TipoColumna::texto)
        : clase(Clase::largoMaximo), largo(l.largo) {}
    consteval OpcionColumna(Referencia r) requires(K::kTipo == TipoColumna::texto)
        : clase(Clase::referencia), texto(r.tabla) {}
};

namespace detalle {
consteval bool esNombreSql(const char* s) {
    if (s == nullptr || *s == '\0') {
        return false;
    }
    for (; *s != '\0'; ++s) {
        if (!((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_')) {
            return false;
        }
    }
    return true;
}
consteval bool esEntero(const char* s) {
    if (*s == '-') {
        ++s;
    }
    if (*s == '\0') {
        return false;
    }
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') {
            return false;
        }
    }
    return true;
}
consteval bool esTextoSql(const char* s) {
    int n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n >= 2 && s[0] == '\'' && s[n - 1] == '\'';
}
consteval bool esDefectoDe(TipoColumna tipo, const char* s) {
    switch (tipo) {
    case TipoColumna::texto:
        return esTextoSql(s);
    case TipoColumna::entero:
        return esEntero(s);
    case TipoColumna::booleano:
        return (s[0] == '0' || s[0] == '1') && s[1] == '\0';
    case TipoColumna::bytes:
        break;
    }
    return false;
}
} // namespace detalle

// The declaration of one column from its line. Every check runs while compiling: a failing one stops the build at
// its `throw`, whose text says what is wrong. There are more slots than the three options a column can take, so
// that a line written with bare values fails on its first bare value, at the column's line, not on their count.
template <class K, class N>
consteval Columna columna(const char* campo, const char* sql, OpcionColumna<K> a = {}, OpcionColumna<K> b = {},
                          OpcionColumna<K> c = {}, OpcionColumna<K> d = {}, OpcionColumna<K> e = {},
                          OpcionColumna<K> f = {}) {
    using Clase = typename OpcionColumna<K>::Clase;
    Columna col{campo, sql, K::kTipo, N::kNulo, nullptr, 0, 0, nullptr, K::kSecreto};
    if (!detalle::esNombreSql(sql)) {
        throw "the SQL name of a column is lower-case letters, digits and _";
    }
    for (const OpcionColumna<K>& o : {a, b, c, d, e, f}) {
        if (o.clase == Clase::defecto) {
            if (col.defecto != nullptr) {
                throw "a column has one default";
            }
            if (!detalle::esDefectoDe(K::kTipo, o.texto)) {
                throw "a default is an SQL literal of the column's kind: '…' for text, digits, 0 or 1";
            }
            col.defecto = o.texto;
        } else if (o.clase == Clase::largoExacto || o.clase == Clase::largoMaximo) {
            if (col.largoMaximo != 0) {
                throw "a column has one length: LargoExacto or LargoMaximo";
            }
            if (o.largo < 1) {
                throw "a length is at least 1";
            }
            col.largoMinimo = o.clase == Clase::largoExacto ? o.largo : 0;
            col.largoMaximo = o.largo;
        } else if (o.clase == Clase::referencia) {
            if (col.referencia != nullptr) {
                throw "a column refers to one table";
            }
            if (!detalle::esNombreSql(o.texto)) {
                throw "Referencia names the table whose id the column holds: Referencia(\"turnos\")";
            }
            col.referencia = o.texto;
        }
    }
    return col;
}

// Declaration of one table.
struct DescriptorTabla {
    const char* nombre;        // SQL name
    const char* nombreFila;    // row type name, for text forms
    const char* nombreParcial; // partial-row type name, for text forms
    std::vector<Columna> columnas;
    const char* clavePrimaria; // SQL name of the one key column
    std::vector<const char*> claveUnica;

    int indice(const QString& sql) const;
    QString crearTabla() const;
};

// A table or column name as written into a statement: "nombre".
QString entreComillas(const char* nombre);

// A column as named in conditions and orderings: qualified by its table in every statement.
struct ColumnaRef {
    const char* tabla;
    const char* columna;
    QString calificada() const;
};

// Present columns of what is written: column index and value, in column order.
using ColumnasEscritas = std::vector<std::pair<int, ValorSql>>;

// Value conversions between row fields and SQL values.
inline ValorSql aSql(const QString& v) {
    return ValorSql(v);
}
inline ValorSql aSql(qint64 v) {
    return ValorSql(v);
}
inline ValorSql aSql(bool v) {
    return ValorSql(v);
}
inline ValorSql aSql(const QByteArray& v) {
    return ValorSql(v);
}
template <class T> ValorSql aSql(const std::optional<T>& v) {
    return v ? aSql(*v) : ValorSql();
}

// Text form of a field value: text unchanged, integers in decimal, booleans true/false, NULL "null", bytes as a
// list of numbers.
QString textoDeValor(const QString& v);
QString textoDeValor(qint64 v);
QString textoDeValor(bool v);
QString textoDeValor(const QByteArray& v);
template <class T> QString textoDeValor(const std::optional<T>& v) {
    return v ? textoDeValor(*v) : QStringLiteral("null");
}
inline const QString& textoSecreto() {
    static const QString k = QStringLiteral("********");
    return k;
}

// Reads a field from a result value by the column's kind; throws when the value cannot be read.
void leerCampo(const ValorSql& v, const Columna& c, QString& destino);
void leerCampo(const ValorSql& v, const Columna& c, qint64& destino);
void leerCampo(const ValorSql& v, const Columna& c, bool& destino);
void leerCampo(const ValorSql& v, const Columna& c, QByteArray& destino);
template <class T> void leerCampo(const ValorSql& v, const Columna& c, std::optional<T>& destino) {
    if (v.esNulo()) {
        destino.reset();
        return;
    }
    T valor{};
    leerCampo(v, c, valor);
    destino = std::move(valor);
}

} // namespace pos::db
