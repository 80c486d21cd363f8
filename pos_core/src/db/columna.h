#pragma once

#include "db/valor_sql.h"

#include <QByteArray>
#include <QString>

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
    const char* defecto;     // SQL default literal, or nullptr
    int largoMinimo;         // 0 when unchecked
    int largoMaximo;         // 0 when unchecked
    const char* restriccion; // REFERENCES text, or nullptr (the boolean CHECK is derived from the kind)
    bool secreto;

    bool requerida() const { return !nulo && defecto == nullptr; }
    // The column definition of CREATE TABLE and ADD COLUMN.
    QString definicion() const;
};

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
